#pragma once

#include <QLocale>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An exact decimal number: a 128-bit integer scaled by a power of ten. Every operation either
// gives the exact result or reports an overflow; nothing is ever rounded silently.
class Decimal {
  public:
    static constexpr int kMaxScale = 30;

    Decimal() = default;
    static Decimal fromInt(long long value) { return Decimal(value, 0); }

    // Parses "-12.50", "+3", ".5", "1e-3", "1.5E+2"; blanks around are allowed.
    static std::optional<Decimal> parse(std::string_view text);
    // The shortest decimal text that reads back as the same double.
    static std::optional<Decimal> fromDouble(double value);

    // All of these return nothing on overflow.
    std::optional<Decimal> add(const Decimal& other) const;
    std::optional<Decimal> multiply(const Decimal& other) const;
    // Rounds to `scale` places, halves away from zero; the result holds exactly `scale` places.
    std::optional<Decimal> round(int scale) const;

    int scale() const { return scale_; }
    // The places its value needs: the scale without trailing zeros ("1.50" needs 1).
    int places() const;
    // -1, 0 or 1.
    int sign() const { return mantissa_ < 0 ? -1 : mantissa_ > 0 ? 1 : 0; }
    bool isWhole() const;
    // -1, 0 or 1 as this is less than, equal to or greater than `other`.
    int compare(const Decimal& other) const;
    std::optional<long long> toInteger() const;  // only for whole numbers in range

    // "-1234.50": every place of the scale, a "." as separator.
    std::string toString() const;
    // "-1234.5": trailing zeros and a bare point removed.
    std::string toPlainString() const;

  private:
    Decimal(__int128 mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
    std::optional<Decimal> rescaled(int scale) const;  // scale >= scale_

    __int128 mantissa_ = 0;
    int scale_ = 0;
};

// The plain text of a number for the user: "." replaced by the locale's decimal separator.
QString localizedNumber(std::string plain);
// A figure for the user's eye: rounded to `places` (halves away from zero), every place shown so
// that a column's decimal points line up, and the locale's group and decimal separators:
// "1,234,567.50". The text of the number itself when rounding overflows.
QString groupedNumber(const Decimal& number, int places);
// The user's locale with thousands grouped, for numbers Qt formats itself (a chart's axes).
QLocale groupingLocale();

}  // namespace platform
