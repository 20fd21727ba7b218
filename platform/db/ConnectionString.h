#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// A connection string of keyword=value pairs joined by ";". Keywords compare without regard to
// case; a value may stand in single or double quotes, the quote doubled inside.
class ConnectionString {
  public:
    using Pair = std::pair<QString, QString>;

    // Fails with a message naming the fault for text that is not such a string.
    static ConnectionString parse(const QString& text);

    // Writes the pairs in order. A value is quoted only where it has to be: when it holds ";",
    // a quote or "=", or starts or ends with white space or a control character.
    static QString build(const std::vector<Pair>& pairs);
    static QString quoteValue(const QString& value);

    // The value of the last pair with that keyword, if any.
    std::optional<QString> value(const QString& keyword) const;
    const std::vector<Pair>& pairs() const { return pairs_; }

  private:
    std::vector<Pair> pairs_;
};

}  // namespace platform
