#pragma once

#include <QString>
#include <optional>

namespace platform {

// Removes every leading and trailing character of code 32 or below; the inside stays.
QString trimControl(const QString& text);
QByteArray trimControl(const QByteArray& bytes);

// Whether a character acts rather than shows: a C0 or C1 control or DEL; a format character
// (bidirectional marks, embeddings, overrides and isolates, zero-width spaces and joiners, the
// byte-order mark, the soft hyphen); a line or paragraph separator; a surrogate standing alone;
// U+FFFE or U+FFFF, which XML forbids. Letters of every script, accents, spaces (U+0020, U+3000,
// U+00A0), private-use characters (the ERP's own characters of Big5) and variation selectors are
// not.
bool isHiddenCharacter(char32_t c);

// A text from the databases as every face and file shows it: each hidden character (see
// isHiddenCharacter()) written as "\u{XXXX}", its code in hex with at least four digits, and every
// other character exactly as it is. So a name can move no cursor, ring no bell, turn no text
// around, end no line and hide nothing, and a NUL never ends it early. Showing a shown text again
// changes nothing. Only for showing: the data and the keys it is looked up by keep the text as read.
QString visibleText(const QString& text);
// The mark visibleText() shows for a character: "\u{001B}", "\u{202E}".
QString characterMark(char32_t c);
// The first hidden character of a text, a surrogate alone included; nothing when it has none.
std::optional<char32_t> firstHiddenCharacter(const QString& text);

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
