#include "db/ConnectionString.h"

#include "base/Exception.h"

namespace platform {

ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto fail = [&](const char* what) {
        throw DatabaseError(QStringLiteral("Invalid connection string: %1").arg(QLatin1String(what)));
    };
    while (i < n) {
        while (i < n && (text[i] == u' ' || text[i] == u';')) ++i;
        if (i == n) break;
        const qsizetype keyStart = i;
        while (i < n && text[i] != u'=' && text[i] != u';') ++i;
        if (i == n || text[i] != u'=') fail("a keyword without \"=\"");
        const QString keyword = text.mid(keyStart, i - keyStart).trimmed();
        if (keyword.isEmpty()) fail("a value without a keyword");
        ++i;  // past '='
        while (i < n && text[i] == u' ') ++i;
        QString value;
        if (i < n && (text[i] == u'\'' || text[i] == u'"')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) fail("a quoted value without its closing quote");
            while (i < n && text[i] == u' ') ++i;
            if (i < n && text[i] != u';') fail("text after a quoted value");
        } else {
            const qsizetype valueStart = i;
            while (i < n && text[i] != u';') ++i;
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        result.pairs_.emplace_back(keyword, value);
    }
    return result;
}

QString ConnectionString::quoteValue(const QString& value) {
    // Reading trims every kind of white space and control character around an unquoted value
    // (tab, no-break space, the ideographic space U+3000...), so a value that starts or ends with
    // one is quoted too.
    auto loose = [](QChar c) { return c.unicode() <= 32 || c.isSpace(); };
    const bool plain = !value.contains(u';') && !value.contains(u'\'') && !value.contains(u'"') &&
                       !value.contains(u'=') &&
                       (value.isEmpty() || (!loose(value.front()) && !loose(value.back())));
    if (plain) return value;
    const QChar quote = value.contains(u'\'') && !value.contains(u'"') ? u'"' : u'\'';
    QString doubled = value;
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

QString ConnectionString::build(const std::vector<Pair>& pairs) {
    QStringList parts;
    for (const auto& [keyword, value] : pairs) parts << keyword + u'=' + quoteValue(value);
    return parts.join(u';');
}

std::optional<QString> ConnectionString::value(const QString& keyword) const {
    std::optional<QString> found;
    for (const auto& [k, v] : pairs_) {
        if (k.compare(keyword, Qt::CaseInsensitive) == 0) found = v;
    }
    return found;
}

}  // namespace platform
