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

// Whether a Windows code page (the number SQL Server gives a collation's, 950 for Big5) can hold
// every character of `text`. True for the Unicode code pages and for one this system cannot
// convert to, where the driver is left to do what it can.
bool codePageHolds(int codePage, const QString& text);

}  // namespace platform
