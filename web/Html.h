#pragma once

// HTML as the browser face writes it: every text that comes from the databases or the request
// goes through escaped(), and data for the charts through jsonInHtml(), so that no stored text
// (a salesperson's name holding markup, say) is ever read as markup or script.

#include <QJsonValue>
#include <QString>

namespace web {

// The text with &, <, >, " and ' as character references: safe in an element's content and in a
// quoted attribute value.
QString escaped(const QString& text);
// A text of the databases a page shows as such (a salesperson's code or name): as every face
// shows it (platform::visibleText()), then escaped.
QString escapedShown(const QString& text);

// A JSON value as the content of a <script type="application/json"> element: "<", ">" and "&"
// written as \u escapes, so that no "</script>" or comment opener can end the element early.
QString jsonInHtml(const QJsonValue& value);

// A query string of name=value pairs, each percent-encoded: "year=2026&month=6".
QString queryString(std::initializer_list<std::pair<const char*, QString>> fields);

}  // namespace web
