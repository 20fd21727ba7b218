#include "db/sqlite/ErpFunctions.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "erp/Weeks.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace platform {

std::optional<ErpDate> parseErpDate(std::string_view text) {
    // Blanks after the date are tolerated, as the server does for a padded text column.
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.size() != 8) return std::nullopt;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (text[static_cast<size_t>(i)] < '0' || text[static_cast<size_t>(i)] > '9') return std::nullopt;
        v[i] = text[static_cast<size_t>(i)] - '0';
    }
    ErpDate d{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]};
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return std::nullopt;
    if (d.day > erp::daysInMonth(d.year, d.month)) return std::nullopt;
    return d;
}

namespace {

std::string_view valueText(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// A number argument as an exact decimal; reports the failure on the context.
std::optional<Decimal> decimalArg(sqlite3_context* ctx, sqlite3_value* v) {
    std::optional<Decimal> d;
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            d = Decimal::fromInt(sqlite3_value_int64(v));
            break;
        case SQLITE_FLOAT:
            d = Decimal::fromDouble(sqlite3_value_double(v));
            break;
        default:
            d = Decimal::parse(valueText(v));
            break;
    }
    if (!d) sqlite3_result_error(ctx, "Error converting data type varchar to numeric.", -1);
    return d;
}

void resultDecimal(sqlite3_context* ctx, const std::optional<Decimal>& d) {
    if (!d) {
        sqlite3_result_error(ctx, "Arithmetic overflow error converting expression to data type numeric.",
                             -1);
        return;
    }
    const std::string text = d->toString();
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

template <int Part>
void datePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto d = parseErpDate(valueText(argv[0]));
    if (!d) {
        return sqlite3_result_error(
            ctx, "Conversion failed when converting date and/or time from character string.", -1);
    }
    // The server's datetime begins with 1753.
    if (d->year < 1753) {
        return sqlite3_result_error(ctx,
                                    "The conversion of a varchar data type to a datetime data type resulted "
                                    "in an out-of-range value.",
                                    -1);
    }
    sqlite3_result_int(ctx, Part == 0   ? d->year
                            : Part == 1 ? d->month
                                        : erp::weekOfYear(d->year, d->month, d->day));
}

template <bool Multiply>
void arithmetic(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    auto a = decimalArg(ctx, argv[0]);
    if (!a) return;
    auto b = decimalArg(ctx, argv[1]);
    if (!b) return;
    resultDecimal(ctx, Multiply ? a->multiply(*b) : a->add(*b));
}

void roundDecimal(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto a = decimalArg(ctx, argv[0]);
    if (!a) return;
    const int places = sqlite3_value_int(argv[1]);
    if (places < 0 || places > Decimal::kMaxScale)
        return sqlite3_result_error(ctx, "Invalid rounding length.", -1);
    resultDecimal(ctx, a->round(places));
}

// SQLite gives aggregate state 8-byte alignment only, so the 16-byte-aligned total is copied in
// and out rather than used in place.
struct SumState {
    bool any;
    bool overflow;
    unsigned char total[sizeof(Decimal)];
};

Decimal loadTotal(const SumState& state) {
    Decimal d;
    if (state.any) std::memcpy(static_cast<void*>(&d), state.total, sizeof d);
    return d;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* state = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!state) return sqlite3_result_error_nomem(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || state->overflow) return;
    auto v = decimalArg(ctx, argv[0]);
    if (!v) return;
    auto total = loadTotal(*state).add(*v);
    if (!total) {
        state->overflow = true;
        return;
    }
    std::memcpy(state->total, static_cast<const void*>(&*total), sizeof(Decimal));
    state->any = true;
}

void sumFinal(sqlite3_context* ctx) {
    auto* state = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!state || (!state->any && !state->overflow)) return sqlite3_result_null(ctx);
    if (state->overflow) return resultDecimal(ctx, std::nullopt);
    resultDecimal(ctx, loadTotal(*state));
}

}  // namespace

void registerErpFunctions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    using Scalar = void (*)(sqlite3_context*, int, sqlite3_value**);
    struct Function {
        const char* name;
        int arguments;
        Scalar scalar;
        Scalar step;
        void (*final)(sqlite3_context*);
    };
    static constexpr Function kFunctions[] = {
        {"erp_year", 1, datePart<0>, nullptr, nullptr},
        {"erp_month", 1, datePart<1>, nullptr, nullptr},
        {"erp_week", 1, datePart<2>, nullptr, nullptr},
        {"dec_add", 2, arithmetic<false>, nullptr, nullptr},
        {"dec_mul", 2, arithmetic<true>, nullptr, nullptr},
        {"dec_round", 2, roundDecimal, nullptr, nullptr},
        {"dec_sum", 1, nullptr, sumStep, sumFinal},
    };
    for (const Function& f : kFunctions) {
        if (sqlite3_create_function(db, f.name, f.arguments, flags, nullptr, f.scalar, f.step, f.final) !=
            SQLITE_OK) {
            throw DatabaseError(QStringLiteral("The embedded engine cannot register %1: %2")
                                    .arg(QLatin1String(f.name), QString::fromUtf8(sqlite3_errmsg(db))));
        }
    }
}

}  // namespace platform
