#include "web/Html.h"

#include "base/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace web {

QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            case u'"':
                out += QLatin1String("&quot;");
                break;
            case u'\'':
                out += QLatin1String("&#39;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString escapedShown(const QString& text) {
    return escaped(platform::visibleText(text));
}

QString jsonInHtml(const QJsonValue& value) {
    QByteArray json;
    if (value.isObject()) {
        json = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        json = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        json = json.mid(1, json.size() - 2);
    }
    QString text = QString::fromUtf8(json);
    text.replace(u'&', QLatin1String("\\u0026"));
    text.replace(u'<', QLatin1String("\\u003c"));
    text.replace(u'>', QLatin1String("\\u003e"));
    return text;
}

QString queryString(std::initializer_list<std::pair<const char*, QString>> fields) {
    QString out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty()) out += u'&';
        out += QLatin1String(name) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return out;
}

}  // namespace web
