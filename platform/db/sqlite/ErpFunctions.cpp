#include "db/sqlite/ErpFunctions.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "erp/Weeks.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <utility>
#include <vector>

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

// The server's datetime begins with 1753.
constexpr int kFirstServerYear = 1753;

// erp_is_date(text): 1 for a date text the server converts to a datetime, 0 for anything else
// (Null included), as TRY_CONVERT(datetime, ..., 112) tells it there.
void isDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto d = sqlite3_value_type(argv[0]) == SQLITE_NULL ? std::nullopt : parseErpDate(valueText(argv[0]));
    sqlite3_result_int(ctx, d && d->year >= kFirstServerYear ? 1 : 0);
}

template <int Part>
void datePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto d = parseErpDate(valueText(argv[0]));
    if (!d) {
        return sqlite3_result_error(
            ctx, "Conversion failed when converting date and/or time from character string.", -1);
    }
    if (d->year < kFirstServerYear) {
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

// dec_figure(value, salesperson): the figure as it is, when the engine's number column keeps it
// exactly; a failure naming both otherwise. The column turns a decimal text into a double, which
// keeps 15 significant digits and no more: a longer figure would be stored rounded.
constexpr int kExactDigits = 15;

void exactFigure(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    auto figure = decimalArg(ctx, argv[0]);
    if (!figure) return;
    const std::string plain = figure->toPlainString();
    int digits = 0;
    bool leading = true;
    for (const char c : plain) {
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    if (digits > kExactDigits) {
        const std::string message = "The figure " + figure->toString() + " of salesperson " +
                                    std::string(valueText(argv[1])) + " has " + std::to_string(digits) +
                                    " digits; the embedded database keeps " + std::to_string(kExactDigits) +
                                    " exactly, so it is not stored.";
        return sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
    }
    resultDecimal(ctx, figure);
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

// dec_sums_by(k, key 1, ..., key k, value 1, ..., value n): the exact sums of the values for each
// distinct set of keys, as the same sums with GROUP BY over the keys would give them, without
// sorting the rows: a JSON array holding per group [key 1, ..., key k, sum 1, ..., sum n]. Keys
// compare as GROUP BY compares them, texts without their trailing blanks (collation RTRIM, as the
// ERP's padded text columns compare) and numbers by value; a group shows the first row's keys.
// A key is given as the row gave it, a real number as its exact decimal text; a sum as its
// decimal text, or null when every value was Null. Values fail as dec_sum's do.
struct GroupKey {
    int type;
    long long integer;
    double real;
    size_t textStart;  // in GroupedSums::texts
    size_t textLength;
};

// The groups in the order they were met: group g's keys and sums are at g x keys and g x sums.
// They are found by their key's bytes in an open-addressing table that keeps each key's hash, at
// most half full, so that a row costs one probe and, mostly, one comparison.
struct GroupedSums {
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t group = 0;  // the group's number + 1; 0 for a free slot
    };
    int keys = 0;
    int sums = 0;
    std::vector<Slot> table = std::vector<Slot>(1 << 12);
    std::string keyBytes;                // every group's key, one after the other
    std::vector<std::uint32_t> keyEnds;  // where group g's key ends in keyBytes
    std::vector<GroupKey> groupKeys;
    std::vector<std::optional<Decimal>> groupSums;
    std::string texts;
    bool overflow = false;
    std::string key;  // reused for each row
};

void appendKeyBytes(std::string& key, sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    auto appendNumber = [&key](char tag, const void* bytes) {
        key += tag;
        key.append(static_cast<const char*>(bytes), 8);
    };
    switch (type) {
        case SQLITE_INTEGER: {
            const long long i = sqlite3_value_int64(v);
            appendNumber('i', &i);
            break;
        }
        case SQLITE_FLOAT: {
            double d = sqlite3_value_double(v);
            // 2 and 2.0 are one group, as are 0 and -0.
            if (d == std::trunc(d) && std::fabs(d) < 9.2e18) {
                const long long i = static_cast<long long>(d);
                appendNumber('i', &i);
            } else {
                appendNumber('r', &d);
            }
            break;
        }
        case SQLITE_NULL:
            key += 'n';
            break;
        default: {
            std::string_view text = valueText(v);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            key += 't';
            const auto length = static_cast<std::uint32_t>(text.size());
            key.append(reinterpret_cast<const char*>(&length), sizeof length);
            key.append(text);
            break;
        }
    }
}

std::string_view groupKeyBytes(const GroupedSums& state, size_t group) {
    const size_t start = group ? state.keyEnds[group - 1] : 0;
    return std::string_view(state.keyBytes).substr(start, state.keyEnds[group] - start);
}

// The number of the group of `key`, and whether it is new.
std::pair<size_t, bool> findGroup(GroupedSums& state, std::string_view key) {
    const std::uint64_t hash = std::hash<std::string_view>{}(key);
    size_t mask = state.table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        GroupedSums::Slot& slot = state.table[i];
        if (slot.group && slot.hash == hash && groupKeyBytes(state, slot.group - 1) == key)
            return {slot.group - 1, false};
        if (slot.group) continue;
        const size_t group = state.keyEnds.size();
        state.keyBytes.append(key);
        state.keyEnds.push_back(static_cast<std::uint32_t>(state.keyBytes.size()));
        slot = {hash, static_cast<std::uint32_t>(group + 1)};
        if (2 * state.keyEnds.size() > state.table.size()) {
            std::vector<GroupedSums::Slot> larger(2 * state.table.size());
            mask = larger.size() - 1;
            for (const GroupedSums::Slot& old : state.table) {
                if (!old.group) continue;
                size_t j = old.hash & mask;
                while (larger[j].group) j = (j + 1) & mask;
                larger[j] = old;
            }
            state.table = std::move(larger);
        }
        return {group, true};
    }
}

void sumsByStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto** slot = static_cast<GroupedSums**>(sqlite3_aggregate_context(ctx, sizeof(GroupedSums*)));
    if (!slot) return sqlite3_result_error_nomem(ctx);
    if (!*slot) *slot = new GroupedSums;
    GroupedSums& state = **slot;
    const int keys = sqlite3_value_int(argv[0]);
    if (keys < 1 || keys >= argc - 1) return sqlite3_result_error(ctx, "dec_sums_by needs keys and values.", -1);
    if (!state.keys) {
        state.keys = keys;
        state.sums = argc - 1 - keys;
        state.groupKeys.reserve(static_cast<size_t>(keys) << 15);
        state.groupSums.reserve(static_cast<size_t>(state.sums) << 15);
    }
    state.key.clear();
    for (int k = 1; k <= keys; ++k) appendKeyBytes(state.key, argv[k]);
    const auto [group, added] = findGroup(state, state.key);
    if (added) {
        for (int k = 1; k <= keys; ++k) {
            sqlite3_value* v = argv[k];
            GroupKey key{sqlite3_value_type(v), 0, 0, state.texts.size(), 0};
            if (key.type == SQLITE_INTEGER) key.integer = sqlite3_value_int64(v);
            if (key.type == SQLITE_FLOAT) key.real = sqlite3_value_double(v);
            if (key.type == SQLITE_TEXT || key.type == SQLITE_BLOB) {
                const std::string_view text = valueText(v);
                state.texts.append(text);
                key.textLength = text.size();
            }
            state.groupKeys.push_back(key);
        }
        state.groupSums.resize(state.groupSums.size() + static_cast<size_t>(state.sums));
    }
    if (state.overflow) return;
    std::optional<Decimal>* sums = &state.groupSums[group * static_cast<size_t>(state.sums)];
    for (int i = 0; i < state.sums; ++i) {
        sqlite3_value* value = argv[keys + 1 + i];
        if (sqlite3_value_type(value) == SQLITE_NULL) continue;
        auto v = decimalArg(ctx, value);
        if (!v) return;
        sums[i] = sums[i] ? sums[i]->add(*v) : v;
        if (!sums[i]) state.overflow = true;
    }
}

void appendJsonText(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

void sumsByFinal(sqlite3_context* ctx) {
    auto** slot = static_cast<GroupedSums**>(sqlite3_aggregate_context(ctx, 0));
    GroupedSums* state = slot ? *slot : nullptr;
    if (state && state->overflow) {
        delete state;
        return resultDecimal(ctx, std::nullopt);
    }
    std::string out = "[";
    const size_t groups = state ? state->keyEnds.size() : 0;
    for (size_t g = 0; g < groups; ++g) {
        out += g ? ",[" : "[";
        for (int k = 0; k < state->keys; ++k) {
            const GroupKey& key = state->groupKeys[g * static_cast<size_t>(state->keys) + static_cast<size_t>(k)];
            if (k) out += ',';
            if (key.type == SQLITE_INTEGER) {
                out += std::to_string(key.integer);
            } else if (key.type == SQLITE_FLOAT) {
                const auto exact = Decimal::fromDouble(key.real);
                if (exact) {
                    appendJsonText(out, exact->toPlainString());
                } else {
                    out += "null";
                }
            } else if (key.type == SQLITE_NULL) {
                out += "null";
            } else {
                appendJsonText(out, std::string_view(state->texts).substr(key.textStart, key.textLength));
            }
        }
        for (int i = 0; i < state->sums; ++i) {
            const std::optional<Decimal>& sum = state->groupSums[g * static_cast<size_t>(state->sums) + static_cast<size_t>(i)];
            out += ',';
            if (sum) {
                appendJsonText(out, sum->toString());
            } else {
                out += "null";
            }
        }
        out += ']';
    }
    out += ']';
    delete state;
    sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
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
        {"erp_is_date", 1, isDate, nullptr, nullptr},
        {"dec_add", 2, arithmetic<false>, nullptr, nullptr},
        {"dec_mul", 2, arithmetic<true>, nullptr, nullptr},
        {"dec_round", 2, roundDecimal, nullptr, nullptr},
        {"dec_figure", 2, exactFigure, nullptr, nullptr},
        {"dec_sum", 1, nullptr, sumStep, sumFinal},
        {"dec_sums_by", -1, nullptr, sumsByStep, sumsByFinal},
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
