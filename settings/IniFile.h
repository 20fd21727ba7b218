#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace settings {

// An INI file read the way this system reads its settings files: section and key names without
// regard to case, blanks around a value removed, a value in matching quotes loses them, lines
// starting with ";" are comments, and the first of repeated keys wins. Values stay raw bytes; the
// caller decodes them.
class IniFile {
  public:
    static IniFile parse(const QByteArray& content);
    // Nothing when the file cannot be read.
    static std::optional<IniFile> load(const QString& path);

    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const;

  private:
    struct Entry {
        QByteArray section;  // in small letters
        QByteArray key;      // in small letters
        QByteArray value;
    };
    std::vector<Entry> entries_;
};

}  // namespace settings
