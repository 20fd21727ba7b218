#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// Big5 (code page 950), the code page of the login settings file and of the ERP's own texts.
// Each conversion holds its converter only while it runs.
class Big5 {
  public:
    // A byte sequence that starts no valid character becomes U+FFFD; a character cut off at the
    // end is dropped.
    static QString decode(const QByteArray& bytes);
    // Nothing when a character has no Big5 form.
    static std::optional<QByteArray> encode(const QString& text);
};

}  // namespace platform
