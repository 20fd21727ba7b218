#include "db/Variant.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "base/Text.h"

#include <cmath>

namespace platform {
namespace {

[[noreturn]] void invalidConversion() {
    throw ConvertError(QStringLiteral("Invalid variant type conversion"));
}

std::string plainReal(double v) {
    // Fifteen significant digits, the precision the engines guarantee for a stored real.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    if (auto d = Decimal::parse(buffer)) return d->toPlainString();
    return buffer;  // inf or nan: nothing plainer exists
}

}  // namespace

Variant Variant::integer(qint64 v) {
    Variant r;
    r.kind_ = Kind::Integer;
    r.integer_ = v;
    return r;
}

Variant Variant::real(double v) {
    Variant r;
    r.kind_ = Kind::Real;
    r.real_ = v;
    return r;
}

Variant Variant::decimal(std::string exactText) {
    Variant r;
    r.kind_ = Kind::Decimal;
    r.exact_ = std::move(exactText);
    return r;
}

Variant Variant::undecodableText(QByteArray stored) {
    Variant r = text(QString::fromUtf8(stored));
    r.undecoded_ = std::move(stored);
    return r;
}

Variant Variant::text(QString v) {
    Variant r;
    r.kind_ = Kind::Text;
    r.text_ = std::move(v);
    return r;
}

QString Variant::asText() const {
    switch (kind_) {
        case Kind::Null:
            return {};
        case Kind::Integer:
            return QString::number(integer_);
        case Kind::Real:
            return localizedNumber(plainReal(real_));
        case Kind::Decimal: {
            auto d = Decimal::parse(exact_);
            return localizedNumber(d ? d->toPlainString() : exact_);
        }
        case Kind::Text:
            return text_;
    }
    return {};
}

std::optional<std::string> Variant::plainNumber() const {
    switch (kind_) {
        case Kind::Null:
            return std::nullopt;
        case Kind::Integer:
            return std::to_string(integer_);
        case Kind::Real:
            if (!std::isfinite(real_)) return std::nullopt;
            return plainReal(real_);
        default:
            break;
    }
    const std::optional<Decimal> d = exactNumber();
    if (!d) return std::nullopt;
    return d->toPlainString();
}

std::optional<Decimal> Variant::exactNumber() const {
    switch (kind_) {
        case Kind::Null:
            return std::nullopt;
        case Kind::Integer:
            return Decimal::fromInt(integer_);
        case Kind::Real:
            if (!std::isfinite(real_)) return std::nullopt;
            return Decimal::parse(plainReal(real_));
        case Kind::Decimal:
            return Decimal::parse(exact_);
        case Kind::Text:
            break;
    }
    return Decimal::parse(text_.trimmed().toStdString());
}

qint32 Variant::toInt() const {
    std::optional<long long> whole;
    switch (kind_) {
        case Kind::Null:
            invalidConversion();
        case Kind::Integer:
            whole = integer_;
            break;
        case Kind::Real:
            if (std::isfinite(real_) && real_ == std::trunc(real_) && std::fabs(real_) < 9.0e18)
                whole = static_cast<long long>(real_);
            break;
        case Kind::Decimal:
            if (auto d = Decimal::parse(exact_)) whole = d->toInteger();
            break;
        case Kind::Text:
            if (auto v = parseInt32(trimControl(text_))) whole = *v;
            break;
    }
    if (!whole || *whole < INT32_MIN || *whole > INT32_MAX) invalidConversion();
    return static_cast<qint32>(*whole);
}

QString Variant::toString() const {
    if (kind_ == Kind::Null) invalidConversion();
    return asText();
}

}  // namespace platform
