#include "Jobs.h"

#include "Exception.h"
#include "Text.h"

#include <algorithm>
#include <stdexcept>

namespace statistics {

using platform::Dialect;

const std::array<JobSpec, 9>& jobTable() {
    static const std::array<JobSpec, 9> table{{
        {"W101", PeriodKind::Week, Measure::Quantity, OrderSet::First, "週數量"},
        {"W102", PeriodKind::Week, Measure::Amount, OrderSet::First, "週金額"},
        {"W103", PeriodKind::Week, Measure::Amount, OrderSet::Second, nullptr},
        {"M101", PeriodKind::Month, Measure::Quantity, OrderSet::First, "月數量"},
        {"M102", PeriodKind::Month, Measure::Amount, OrderSet::First, "月金額"},
        {"M103", PeriodKind::Month, Measure::Amount, OrderSet::Second, nullptr},
        {"Y101", PeriodKind::Year, Measure::Quantity, OrderSet::First, "年數量"},
        {"Y102", PeriodKind::Year, Measure::Amount, OrderSet::First, "年金額"},
        {"Y103", PeriodKind::Year, Measure::Amount, OrderSet::Second, nullptr},
    }};
    return table;
}

std::optional<size_t> findJob(const QString& code) {
    const auto& table = jobTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (code.compare(QLatin1String(table[i].code), Qt::CaseInsensitive) == 0) return i;
    }
    return std::nullopt;
}

const JobSpec& jobByCode(const char* code) {
    const auto index = findJob(QLatin1String(code));
    if (!index) throw std::logic_error(std::string("no statistics job ") + code);
    return jobTable()[*index];
}

QString periodParameter(const JobSpec& job) {
    switch (job.period) {
        case PeriodKind::Week:
            return QStringLiteral("Week");
        case PeriodKind::Month:
            return QStringLiteral("Month");
        case PeriodKind::Year:
            break;
    }
    return QStringLiteral("RocYear");
}

// The figure-row statement: one insert from a select, the figures computed by the database. The
// date-text range lets an index on the order date narrow the rows; the date test after it is
// the exact one.
QString figureRowStatement(const JobSpec& job, Dialect dialect) {
    const bool tsql = dialect == Dialect::TSql;
    const QString date = tsql ? QStringLiteral("CONVERT(datetime, TC003, 112)") : QStringLiteral("TC003");
    QString measure;
    if (job.measure == Measure::Quantity) {
        measure = tsql ? QStringLiteral("SUM(TC031)") : QStringLiteral("dec_sum(TC031)");
    } else {
        measure = tsql ? QStringLiteral("ROUND(SUM((TC029 + TC030) * TC009), 2)")
                       : QStringLiteral("dec_round(dec_sum(dec_mul(dec_add(TC029, TC030), TC009)), 2)");
    }
    const QString orders = job.orders == OrderSet::First ? QStringLiteral("('3221', '5221')")
                                                         : QStringLiteral("('2221', '222U')");
    const QString year = tsql ? QStringLiteral("YEAR(") + date + u')' : QStringLiteral("erp_year(TC003)");
    QString periodTest;
    if (job.period == PeriodKind::Week) {
        periodTest =
            (tsql ? QStringLiteral("DATEPART(week, ") + date + u')' : QStringLiteral("erp_week(TC003)")) +
            QStringLiteral(" = :Week\n");
    } else if (job.period == PeriodKind::Month) {
        periodTest = (tsql ? QStringLiteral("MONTH(") + date + u')' : QStringLiteral("erp_month(TC003)")) +
                     QStringLiteral(" = :Month\n");
    }
    return QStringLiteral(
               "INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)\n"
               "SELECT :Company, '1', '%1', :YearText, :%2, %3, TC006, ''\n"
               "FROM COPTC\n"
               "WHERE TC027 = 'Y' AND TC001 IN %4\n"
               "AND TC003 >= :DateFrom AND TC003 <= :DateTo\n"
               "AND %5 = :Year\n"
               "%6"
               "GROUP BY TC006")
        .arg(QLatin1String(job.code), periodParameter(job), measure, orders, year,
             periodTest.isEmpty() ? QString() : QStringLiteral("AND ") + periodTest);
}

QString runRecordStatement(const JobSpec& job) {
    return QStringLiteral(
               "INSERT INTO FADMXY (COMPANY, XY000, XY001, XY002, XY003)\n"
               "VALUES (:Company, '1', '%1', :YearText, :%2)")
        .arg(QLatin1String(job.code), periodParameter(job));
}

namespace {

// The values that a job's statements bind.
struct Bindings {
    QString company;
    QString yearText;
    qint32 period = 0;
    qint32 year = 0;
    QString dateFrom;
    QString dateTo;
};

Bindings bindingsFor(const JobSpec& job, const JobInputs& in) {
    Bindings b;
    b.company = in.companyCode;
    b.yearText = calendar::yearText(in.boxes);
    b.year = platform::strToInt(b.yearText);
    b.period = calendar::periodValue(job.period, in.boxes);
    // Order dates are texts yyyymmdd: every date of the year, or of the month, lies in this range.
    const QString yyyy = QStringLiteral("%1").arg(std::clamp(b.year, 1, 9999), 4, 10, QLatin1Char('0'));
    if (job.period == PeriodKind::Month && b.period >= 1 && b.period <= 12) {
        b.dateFrom = yyyy + QStringLiteral("%1").arg(b.period, 2, 10, QLatin1Char('0'));
        b.dateTo = b.dateFrom + QStringLiteral("99");
    } else {
        b.dateFrom = yyyy;
        b.dateTo = yyyy + QStringLiteral("9999");
    }
    return b;
}

qint64 runStatement(platform::TADOQuery& query, const QString& sql, const JobSpec& job, const Bindings& b,
                    bool figureRows) {
    query.setSQL(sql);
    query.setParameter(QStringLiteral("Company"), b.company);
    query.setParameter(QStringLiteral("YearText"), b.yearText);
    query.setParameter(periodParameter(job), b.period);
    if (figureRows) {
        query.setParameter(QStringLiteral("Year"), b.year);
        query.setParameter(QStringLiteral("DateFrom"), b.dateFrom);
        query.setParameter(QStringLiteral("DateTo"), b.dateTo);
    }
    return query.ExecSQL();
}

}  // namespace

JobOutcome runJob(const JobSpec& job, const JobInputs& inputs, platform::TADOQuery& query) {
    JobOutcome outcome;
    try {
        const Bindings b = bindingsFor(job, inputs);
        const QString figures = figureRowStatement(job, query.dialect());
        const QString record = runRecordStatement(job);
        // Week jobs store their run record first, month and year jobs their figure rows.
        if (job.period == PeriodKind::Week) {
            runStatement(query, record, job, b, false);
            outcome.figureRows = runStatement(query, figures, job, b, true);
        } else {
            outcome.figureRows = runStatement(query, figures, job, b, true);
            runStatement(query, record, job, b, false);
        }
        outcome.stored = true;
    } catch (const platform::Exception& e) {
        outcome.cause = e.message();
    } catch (const std::exception& e) {
        outcome.cause = QString::fromUtf8(e.what());
    }
    return outcome;
}

}  // namespace statistics
