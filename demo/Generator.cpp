#include "demo/Generator.h"

#include "base/Exception.h"
#include "calendar/Period.h"
#include "db/Catalog.h"
#include "demo/SqliteWriter.h"
#include "demo/Stamp.h"
#include "erp/EmbeddedSchema.h"
#include "erp/Weeks.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

namespace demo {
namespace {

using platform::Exception;
using namespace erp::embedded;

// splitmix64: the same numbers from the same seed on every platform and library version.
class Random {
  public:
    explicit Random(quint64 seed) : state_(seed) {}

    quint64 next() {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in [0, bound), bound > 0.
    std::int64_t below(std::int64_t bound) {
        return static_cast<std::int64_t>(
            (static_cast<unsigned __int128>(next()) * static_cast<quint64>(bound)) >> 64);
    }
    std::int64_t between(std::int64_t low, std::int64_t high) { return low + below(high - low + 1); }
    bool percent(int chance) { return below(100) < chance; }

  private:
    quint64 state_;
};

// A whole number of 10^-scale units as decimal text: 123450 at scale 2 is "1234.50".
std::string decimalText(std::int64_t units, int scale) {
    std::int64_t divisor = 1;
    for (int i = 0; i < scale; ++i) divisor *= 10;
    char buffer[48];
    const char* sign = units < 0 ? "-" : "";
    const std::int64_t magnitude = units < 0 ? -units : units;
    if (scale == 0) {
        std::snprintf(buffer, sizeof buffer, "%s%" PRId64, sign, magnitude);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s%" PRId64 ".%0*" PRId64, sign, magnitude / divisor, scale,
                      magnitude % divisor);
    }
    return buffer;
}

std::string dateText(const QDate& date) {
    return date.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

}  // namespace

void checkOptions(const GeneratorOptions& o) {
    if (o.folder.isEmpty()) throw Exception(QStringLiteral("No folder is given for the demo databases"));
    for (const QString& catalog : {o.systemCatalog, o.companyCatalog}) {
        if (!platform::isEmbeddedCatalogName(catalog))
            throw Exception(QStringLiteral("\"%1\" cannot name a demo database").arg(catalog));
    }
    if (o.systemCatalog == o.companyCatalog)
        throw Exception(QStringLiteral("The system and the company database must have different names"));
    if (o.orders < 0) throw Exception(QStringLiteral("The number of orders cannot be negative"));
    if (o.salespeople < 1 || o.salespeople > 9999)
        throw Exception(QStringLiteral("The number of salespeople must be between 1 and 9999"));
    if (o.calendarYearsAround < 0 || o.calendarYearsAround > 100)
        throw Exception(QStringLiteral("The calendar can reach at most 100 years either side of today"));
    if (!o.today.isValid() || o.today.year() - o.calendarYearsAround < 1912 ||
        o.today.year() + o.calendarYearsAround > 9999)
        throw Exception(QStringLiteral("The demo's date must lie in a year from 1913 to 9998"));
}

namespace {

void writeSystem(SqliteFile& db, const GeneratorOptions& o) {
    db.exec(kSystemSchema);
    db.exec("BEGIN");
    Insert week(db, "INSERT INTO FCMSDT (DT001, DT002, DT003, DT004) VALUES (?, ?, ?, ?)");
    const int year = o.today.year();
    for (int y = year - o.calendarYearsAround; y <= year + o.calendarYearsAround; ++y) {
        for (const CalendarWeek& w : calendarWeeks(y)) {
            week.text(1, std::to_string(y))
                .integer(2, w.week)
                .text(3, dateText(w.first))
                .text(4, dateText(w.last))
                .run();
        }
    }
    // Rows of other groups stand between the jobs; the job list must pass them by.
    static constexpr std::array<std::array<const char*, 3>, 4> kOtherRows{{
        {"30", "R101", "訂單明細表"},
        {"4", "W199", "週報表彙總"},
        {"43", "Z101", "月結帳作業"},
        {"400", "Y199", "年度資料結轉"},
    }};
    Insert row(db, "INSERT INTO FCMSFL (FL000, FL001, FL002, FL003) VALUES (?, ?, ?, ?)");
    const auto& jobs = jobRows();
    for (size_t i = 0; i <= jobs.size(); ++i) {
        if (i % 3 == 0) {
            const auto& other = kOtherRows[i / 3];
            row.text(1, other[0]).text(2, other[1]).text(3, other[2]).text(4, "").run();
        }
        if (i < jobs.size())
            row.text(1, jobs[i].group).text(2, jobs[i].code).text(3, jobs[i].description).text(4, "").run();
    }
    if (o.stamp) writeStamp(db, o);
    db.exec("COMMIT");
}

QString salespersonCode(int index, int count) {
    const int width = std::max(3, static_cast<int>(QString::number(count).size()));
    return QStringLiteral("S%1").arg(index + 1, width, 10, QLatin1Char('0'));
}

void writeSalespeople(SqliteFile& db, const GeneratorOptions& o, Random& random) {
    static constexpr std::array kSurnames{"陳", "林", "黃", "張", "李", "王", "吳", "劉", "蔡", "楊",
                                          "許", "鄭", "謝", "郭", "洪", "曾", "邱", "廖", "賴", "周"};
    static constexpr std::array kGivenNames{"志明", "淑芬", "家豪", "雅婷", "冠宇", "怡君", "俊傑", "美玲",
                                            "建宏", "佳穎", "宗翰", "淑惠", "承恩", "欣怡", "文雄", "麗華"};
    Insert person(db, "INSERT INTO CMSMV (MV001, MV002) VALUES (?, ?)");
    for (int i = 0; i < o.salespeople; ++i) {
        const std::string name = std::string(kSurnames[static_cast<size_t>(random.below(kSurnames.size()))]) +
                                 kGivenNames[static_cast<size_t>(random.below(kGivenNames.size()))];
        person.text(1, salespersonCode(i, o.salespeople)).text(2, name).run();
    }
}

// Order types with their share in percent: both sets the jobs count and some they pass by.
struct OrderType {
    const char* code;
    int share;
};
constexpr std::array<OrderType, 7> kOrderTypes{
    {{"3221", 35}, {"5221", 15}, {"2221", 20}, {"222U", 10}, {"2201", 10}, {"3210", 5}, {"5201", 5}}};
constexpr std::array<const char*, 6> kForeignRates{"30.125", "0.0325", "31.6", "4.405", "0.2215", "1.0855"};

void writeOrders(SqliteFile& db, const GeneratorOptions& o, Random& random) {
    const QDate from(o.today.year() - 1, 1, 1);
    std::vector<std::string> dates;
    for (QDate d = from; d <= o.today; d = d.addDays(1)) dates.push_back(dateText(d));
    std::vector<std::string> codes;
    for (int i = 0; i < o.salespeople; ++i) codes.push_back(salespersonCode(i, o.salespeople).toStdString());

    Insert order(db,
                 "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    char number[16];
    for (int i = 0; i < o.orders; ++i) {
        std::int64_t pick = random.below(100);
        size_t type = 0;
        while (pick >= kOrderTypes[type].share) pick -= kOrderTypes[type++].share;
        std::snprintf(number, sizeof number, "%08d", i + 1);
        // Quantity in thousandths, unit price and amounts in cents.
        const std::int64_t quantity =
            random.percent(80) ? random.between(1, 500) * 1000 : random.between(1000, 200000);
        const std::int64_t price = random.between(50, 500000);
        const std::int64_t amount = (quantity * price + 500) / 1000;
        const std::int64_t tax = random.percent(85) ? (amount * 5 + 50) / 100 : 0;
        const char* rate =
            random.percent(75) ? "1" : kForeignRates[static_cast<size_t>(random.below(kForeignRates.size()))];
        order.text(1, kOrderTypes[type].code)
            .text(2, number)
            .text(3, dates[static_cast<size_t>(random.below(static_cast<std::int64_t>(dates.size())))])
            .text(4, codes[static_cast<size_t>(random.below(o.salespeople))])
            .text(5, rate)
            .text(6, random.percent(92) ? "Y" : "N")
            .text(7, decimalText(amount, 2))
            .text(8, decimalText(tax, 2))
            .text(9, decimalText(quantity, 3))
            .run();
    }
}

void writeTargets(SqliteFile& db, const GeneratorOptions& o, Random& random) {
    Insert target(db,
                  "INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)"
                  " VALUES (?, '3', 'Y101', ?, ?, ?, ?, '')");
    // About the yearly quantity of the counted order types, rounded to hundreds.
    const std::int64_t typical = std::max<std::int64_t>(100, std::int64_t{o.orders} * 60 / o.salespeople);
    for (int i = 0; i < o.salespeople; ++i) {
        const std::int64_t value = typical * random.between(80, 130) / 100 / 100 * 100 + 100;
        target.text(1, o.companyCatalog)
            .text(2, std::to_string(o.today.year()))
            .integer(3, calendar::rocYear(o.today.year()))
            .text(4, decimalText(value, 0))
            .text(5, salespersonCode(i, o.salespeople))
            .run();
    }
}

void writeCompany(SqliteFile& db, const GeneratorOptions& o) {
    db.exec(kCompanySchema);
    Random random(0xD1B54A32D192ED03ull ^ o.seed);
    db.exec("BEGIN");
    writeSalespeople(db, o, random);
    writeOrders(db, o, random);
    if (o.targets) writeTargets(db, o, random);
    if (o.stamp) writeStamp(db, o);
    db.exec("COMMIT");
    // Built after the rows: one sort instead of a million index updates.
    db.exec(kCompanyIndexes);
}

}  // namespace

std::vector<CalendarWeek> calendarWeeks(int year) {
    std::vector<CalendarWeek> weeks;
    for (int week = 1;; ++week) {
        const auto days = erp::weekDaysInYear(year, week);
        if (!days) break;
        weeks.push_back({week, days->first, days->last});
    }
    return weeks;
}

const std::vector<JobRow>& jobRows() {
    static const std::vector<JobRow> rows{
        {"40", "W101", "週出貨數量統計"}, {"40", "W102", "週出貨金額統計"}, {"40", "W103", "週訂單金額統計"},
        {"41", "M101", "月出貨數量統計"}, {"41", "M102", "月出貨金額統計"}, {"41", "M103", "月訂單金額統計"},
        {"42", "Y101", "年出貨數量統計"}, {"42", "Y102", "年出貨金額統計"}, {"42", "Y103", "年訂單金額統計"},
    };
    return rows;
}

namespace {

// Writes one database file; a failure of the engine names the file.
template <class Write>
void writeFile(SqliteFile& file, Write write) {
    try {
        write(file);
    } catch (const platform::DatabaseError& e) {
        throw Exception(QStringLiteral("Cannot write the demo database %1: %2")
                            .arg(QDir::toNativeSeparators(file.finalPath()), e.message()));
    }
}

std::unique_ptr<SqliteFile> newFile(const QString& path) {
    try {
        return std::make_unique<SqliteFile>(path);
    } catch (const platform::DatabaseError& e) {
        throw Exception(QStringLiteral("Cannot write the demo database %1: %2")
                            .arg(QDir::toNativeSeparators(path), e.message()));
    }
}

}  // namespace

void generateDemo(const GeneratorOptions& options) {
    checkOptions(options);
    const QDir folder(options.folder);
    if (!folder.mkpath(QStringLiteral(".")))
        throw Exception(
            QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(options.folder)));
    auto system = newFile(folder.filePath(options.systemCatalog + QStringLiteral(".db")));
    writeFile(*system, [&](SqliteFile& db) { writeSystem(db, options); });
    auto company = newFile(folder.filePath(options.companyCatalog + QStringLiteral(".db")));
    writeFile(*company, [&](SqliteFile& db) { writeCompany(db, options); });
    system->commit();
    company->commit();
}

}  // namespace demo
