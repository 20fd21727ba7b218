#include "base/Decimal.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <iterator>

namespace platform {
namespace {

constexpr __int128 kMax = (static_cast<__int128>(1) << 126);  // comfortable headroom below 2^127

std::optional<__int128> pow10(int n) {
    __int128 r = 1;
    for (int i = 0; i < n; ++i) {
        if (__builtin_mul_overflow(r, 10, &r)) return std::nullopt;
    }
    return r;
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    __int128 m = 0;
    int scale = 0;
    bool digits = false;
    bool point = false;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (m == 0 && c == '0') {
                if (point) ++scale;
                continue;
            }
            if (__builtin_mul_overflow(m, 10, &m) || __builtin_add_overflow(m, c - '0', &m) || m > kMax)
                return std::nullopt;
            if (point) ++scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return std::nullopt;
    long exponent = 0;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        if (i == s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            exponent = exponent * 10 + (s[i] - '0');
            if (exponent > 400) return std::nullopt;
        }
        if (expNegative) exponent = -exponent;
    }
    long newScale = scale - exponent;
    if (newScale < 0) {
        auto factor = pow10(static_cast<int>(-newScale));
        if (!factor || __builtin_mul_overflow(m, *factor, &m) || m > kMax) return std::nullopt;
        newScale = 0;
    }
    // Trailing zeros beyond what is representable are dropped exactly.
    while (newScale > kMaxScale && m % 10 == 0) {
        m /= 10;
        --newScale;
    }
    if (newScale > kMaxScale) {
        if (m != 0) return std::nullopt;
        newScale = 0;
    }
    return Decimal(negative ? -m : m, static_cast<int>(newScale));
}

std::optional<Decimal> Decimal::fromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Stored amounts have few decimals. The fewest decimal places at which the value is a whole
    // number of units that reads back as the same double give the decimal that the shortest text
    // would, without writing and reading that text: m / 10^k is the correctly rounded m x 10^-k,
    // as reading "m" followed by k places is. Below 2^50 units the scaled value's rounding error
    // stays under a quarter, so the nearest whole number is the right one.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr double kExactUnits = 1125899906842624.0;  // 2^50
    for (int k = 0; k < static_cast<int>(std::size(kPowers)); ++k) {
        const double scaled = value * kPowers[k];
        if (std::fabs(scaled) >= kExactUnits) break;
        const double units = std::nearbyint(scaled);
        if (units / kPowers[k] == value)
            return Decimal(static_cast<__int128>(static_cast<long long>(units)), k);
    }
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return std::nullopt;
    return parse(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::optional<Decimal> Decimal::rescaled(int scale) const {
    auto factor = pow10(scale - scale_);
    __int128 m;
    if (!factor || __builtin_mul_overflow(mantissa_, *factor, &m) || m > kMax || m < -kMax)
        return std::nullopt;
    return Decimal(m, scale);
}

std::optional<Decimal> Decimal::add(const Decimal& other) const {
    const int scale = std::max(scale_, other.scale_);
    auto a = rescaled(scale);
    auto b = other.rescaled(scale);
    if (!a || !b) return std::nullopt;
    __int128 m;
    if (__builtin_add_overflow(a->mantissa_, b->mantissa_, &m) || m > kMax || m < -kMax) return std::nullopt;
    return Decimal(m, scale);
}

std::optional<Decimal> Decimal::multiply(const Decimal& other) const {
    __int128 m;
    if (__builtin_mul_overflow(mantissa_, other.mantissa_, &m) || m > kMax || m < -kMax) return std::nullopt;
    int scale = scale_ + other.scale_;
    while (scale > kMaxScale) {
        if (m % 10 != 0) return std::nullopt;
        m /= 10;
        --scale;
    }
    return Decimal(m, scale);
}

std::optional<Decimal> Decimal::round(int scale) const {
    if (scale >= scale_) return rescaled(scale);
    auto divisor = pow10(scale_ - scale);
    if (!divisor) return Decimal(0, scale);
    __int128 q = mantissa_ / *divisor;
    const __int128 r = mantissa_ % *divisor;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    if (twice >= *divisor) q += mantissa_ < 0 ? -1 : 1;
    return Decimal(q, scale);
}

int Decimal::places() const {
    int places = scale_;
    for (__int128 m = mantissa_; places > 0 && m % 10 == 0; m /= 10) --places;
    return places;
}

int Decimal::compare(const Decimal& other) const {
    const int scale = std::max(scale_, other.scale_);
    const std::optional<Decimal> l = rescaled(scale);
    const std::optional<Decimal> r = other.rescaled(scale);
    if (l && r) return l->mantissa_ < r->mantissa_ ? -1 : l->mantissa_ > r->mantissa_ ? 1 : 0;
    // One side does not fit the finer scale: it is the larger in magnitude by far.
    if (!l) return sign() != 0 ? sign() : -other.sign();
    return other.sign() != 0 ? -other.sign() : sign();
}

bool Decimal::isWhole() const {
    auto divisor = pow10(scale_);
    return divisor && mantissa_ % *divisor == 0;
}

std::optional<long long> Decimal::toInteger() const {
    if (!isWhole()) return std::nullopt;
    const __int128 v = mantissa_ / *pow10(scale_);
    if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
    return static_cast<long long>(v);
}

std::string Decimal::toString() const {
    // Written from the last digit backwards: 38 digits, a point, a leading zero and a sign at most.
    char buffer[48];
    char* end = buffer + sizeof buffer;
    char* p = end;
    __int128 v = mantissa_ < 0 ? -mantissa_ : mantissa_;
    int written = 0;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
        if (++written == scale_) *--p = '.';
    } while (v != 0 || written < scale_);
    if (*p == '.') *--p = '0';
    if (mantissa_ < 0) *--p = '-';
    return std::string(p, static_cast<size_t>(end - p));
}

std::string Decimal::toPlainString() const {
    std::string s = toString();
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

QString localizedNumber(std::string plain) {
    QString text = QString::fromStdString(plain);
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) text.replace(u'.', point);
    return text;
}

QLocale groupingLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale;
}

QString groupedNumber(const Decimal& number, int places) {
    const std::optional<Decimal> rounded = number.round(places);
    if (!rounded) return localizedNumber(number.toString());
    const std::string text = rounded->toString();
    const bool negative = text.front() == '-';
    const size_t point = text.find('.');
    const std::string whole = text.substr(negative ? 1 : 0, point == std::string::npos ? std::string::npos
                                                                                        : point - (negative ? 1 : 0));
    const QLocale locale;
    QString out = negative ? locale.negativeSign() : QString();
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += locale.groupSeparator();
        out += QLatin1Char(whole[i]);
    }
    if (point != std::string::npos) out += locale.decimalPoint() + QString::fromLatin1(text.substr(point + 1));
    return out;
}

}  // namespace platform
