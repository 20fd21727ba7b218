/*
 * Trims, inspects and parses text one character at a time. The hidden-character functions share
 * one walk: codeAt() reads a code point and the UTF-16 units it takes, isHiddenCharacter() judges
 * it, and firstHidden() gives the position from which firstHiddenCharacter() and visibleText() go
 * on. The number parsers build their value digit by digit in 64 bits and give nothing on bad
 * input, which strToInt() turns into a ConvertError.
 */
#include "base/Text.h"

#include "base/Exception.h"

namespace platform {

QString trimControl(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

// Bytes are compared as unsigned: where char is signed, a byte from 0x80 up would count as
// negative, so below 32, and the ends of multi-byte text would be trimmed away.
QByteArray trimControl(const QByteArray& bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes.at(begin)) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(bytes.at(end - 1)) <= 32) --end;
    return bytes.mid(begin, end - begin);
}

bool isHiddenCharacter(char32_t c) {
    // These two have the category of unassigned codes, so the switch would let them pass.
    if (c == 0xFFFE || c == 0xFFFF) return true;
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

namespace {

// The character at `at`, and the UTF-16 units it takes; a surrogate without its other half is a
// character of its own (Other_Surrogate).
char32_t codeAt(const QString& text, qsizetype at, qsizetype& units) {
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    units = 1;
    return c.unicode();
}

// Where the first hidden character begins; the text's size when there is none.
qsizetype firstHidden(const QString& text) {
    qsizetype units = 1;
    // Stepping by units keeps the second half of a pair from being judged as a surrogate alone.
    for (qsizetype i = 0; i < text.size(); i += units) {
        if (isHiddenCharacter(codeAt(text, i, units))) return i;
    }
    return text.size();
}

}  // namespace

std::optional<char32_t> firstHiddenCharacter(const QString& text) {
    const qsizetype at = firstHidden(text);
    if (at == text.size()) return std::nullopt;
    qsizetype units = 1;
    return codeAt(text, at, units);
}

QString characterMark(char32_t c) {
    // The padding only lengthens: 0x1B becomes 001B, while 0xE0001 keeps its five digits.
    return QStringLiteral("\\u{%1}").arg(QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0'));
}

QString visibleText(const QString& text) {
    // Most texts hold nothing hidden: give them back as they are.
    const qsizetype n = text.size();
    qsizetype i = firstHidden(text);
    if (i == n) return text;
    qsizetype units = 1;
    QString shown = text.left(i);
    shown.reserve(n + 16);
    for (; i < n; i += units) {
        const char32_t c = codeAt(text, i, units);
        if (isHiddenCharacter(c))
            shown += characterMark(c);
        else
            shown += QStringView(text).mid(i, units);
    }
    return shown;
}

std::optional<qint32> parseInt32(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ') ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i == n) return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // Stops a long run of digits well before 64 bits overflow. The exact range is checked
        // after the sign is applied, since -2147483648 is valid and 2147483648 is not.
        if (value > qint64{1} << 32) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<qint32>(value);
}

std::optional<qint64> parseDigits(QStringView text, qint64 low, qint64 high) {
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > high) return std::nullopt;  // before it could overflow: high is at most qint64's
    }
    // The lower bound has to wait for the last digit: with low 10, "12" passes through 1.
    if (value < low) return std::nullopt;
    return value;
}

qint32 strToInt(const QString& text) {
    if (auto v = parseInt32(text)) return *v;
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

}  // namespace platform
