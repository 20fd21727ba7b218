#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace platform {

class Decimal;

// A column value as a result holds it.
class Variant {
  public:
    enum class Kind { Null, Integer, Real, Decimal, Text };

    Variant() = default;
    static Variant integer(qint64 v);
    static Variant real(double v);
    static Variant decimal(std::string exactText);  // an exact decimal in plain "." notation
    static Variant text(QString v);
    // A text whose stored bytes are not valid in the database's encoding: it reads with U+FFFD in
    // place of what cannot be decoded, and keeps the bytes so that a caller can say which row.
    static Variant undecodableText(QByteArray stored);

    Kind kind() const { return kind_; }
    bool undecodable() const { return !undecoded_.isEmpty(); }
    const QByteArray& storedBytes() const { return undecoded_; }
    bool isNull() const { return kind_ == Kind::Null; }

    // The text form: a number as its plain decimal text with the user's decimal separator, no
    // digit grouping and no padding zeros; Null as the empty text.
    QString asText() const;
    // A number as its plain decimal text with "." as separator, whatever the user's locale ("12.5"):
    // a number, or a text that reads as one (the embedded engine's exact sums are texts). Nothing
    // for Null or a text that is no number.
    std::optional<std::string> plainNumber() const;
    // The same number as an exact decimal; nothing where plainNumber() gives nothing or the number
    // is beyond exact decimals.
    std::optional<Decimal> exactNumber() const;

    // Conversions of a value read "as a value": Null, and anything that is not a whole number
    // in range, fail with "Invalid variant type conversion".
    qint32 toInt() const;
    QString toString() const;

  private:
    Kind kind_ = Kind::Null;
    qint64 integer_ = 0;
    double real_ = 0;
    std::string exact_;
    QString text_;
    QByteArray undecoded_;
};

}  // namespace platform
