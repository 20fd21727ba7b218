#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace settings {

// One section of an INI file, read the way this system reads its settings files: section and key
// names without regard to case, blanks around a value removed, a value in matching quotes loses
// them, lines starting with ";" are comments, the first of repeated keys wins, and a UTF-8
// byte-order mark at the start (Windows editors write one) is skipped. Values stay raw bytes; the
// caller decodes them.
class IniFile {
  public:
    // A settings file is a few lines; a larger file is refused rather than read into memory.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    // Only the keys of `section` are kept.
    static IniFile parse(const QByteArray& content, const QByteArray& section);
    // Nothing when the file cannot be read; throws platform::Exception, naming the file, when it
    // is larger than kMaxBytes.
    static std::optional<IniFile> load(const QString& path, const QByteArray& section);

    // A key of the section the file was read for.
    std::optional<QByteArray> value(const QByteArray& key) const;

  private:
    struct Entry {
        QByteArray key;  // in small letters
        QByteArray value;
    };
    std::vector<Entry> entries_;
};

}  // namespace settings
