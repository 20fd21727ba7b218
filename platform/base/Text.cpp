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

QByteArray trimControl(const QByteArray& bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes.at(begin)) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(bytes.at(end - 1)) <= 32) --end;
    return bytes.mid(begin, end - begin);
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
    if (value < low) return std::nullopt;
    return value;
}

qint32 strToInt(const QString& text) {
    if (auto v = parseInt32(text)) return *v;
    throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

}  // namespace platform
