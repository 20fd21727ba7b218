#pragma once

#include <QString>
#include <optional>

namespace platform {

// Removes every leading and trailing character of code 32 or below; the inside stays.
QString trimControl(const QString& text);
QByteArray trimControl(const QByteArray& bytes);

// A whole number as the toolkit reads one: optional blanks before, an optional sign, decimal
// digits, within 32-bit signed range. Anything else gives nothing.
std::optional<qint32> parseInt32(const QString& text);

// A whole number written in decimal digits alone (no sign, blank or other mark; leading zeros
// allowed), within [low, high]; nothing otherwise. The one rule for numbers given on the command
// line, in the settings and in a web address.
std::optional<qint64> parseDigits(QStringView text, qint64 low, qint64 high);

// The same, failing with "'text' is not a valid integer value".
qint32 strToInt(const QString& text);

}  // namespace platform
