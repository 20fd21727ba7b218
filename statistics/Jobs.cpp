#include "statistics/Jobs.h"

#include "base/Exception.h"
#include "base/FailureLog.h"
#include "base/Text.h"
#include "db/Transaction.h"
#include "erp/Weeks.h"

#include <QCoreApplication>
#include <QDate>
#include <optional>
#include <stdexcept>

namespace statistics {

using platform::Dialect;

QLatin1String recordKindCode(RecordKind kind) {
    return kind == RecordKind::Figure ? QLatin1String("1") : QLatin1String("3");
}

const JobSpec* findJob(const QString& code) {
    for (const JobSpec& job : jobTable()) {
        if (code.compare(QLatin1String(job.code), Qt::CaseInsensitive) == 0) return &job;
    }
    return nullptr;
}

const JobSpec& jobByCode(const char* code) {
    const JobSpec* job = findJob(QLatin1String(code));
    if (!job) throw std::logic_error(std::string("no statistics job ") + code);
    return *job;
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
// date-text range, the days of the job's period, lets the index on the order date read those
// days only; the date test after it is the exact one, and converts every date it reads, as the
// server does. Within a week's or a month's days the year test would add nothing.
QString stampExpression(Dialect dialect) {
    // Style 121 is yyyy-mm-dd hh:mi:ss.fffffff; cut to milliseconds, its digits are the stamp. One
    // reading of the clock serves every row of the statement.
    if (dialect == Dialect::TSql)
        return QStringLiteral(
            "REPLACE(REPLACE(REPLACE(REPLACE(CONVERT(char(23), SYSUTCDATETIME(), 121), '-', ''), ' ', ''), "
            "':', ''), '.', '')");
    // SQLite reads the clock once per statement step; %f is ss.sss.
    return QStringLiteral("replace(strftime('%Y%m%d%H%M%f', 'now'), '.', '')");
}

QString stampCeilingExpression(Dialect dialect) {
    if (dialect == Dialect::TSql)
        return QStringLiteral(
                   "REPLACE(REPLACE(REPLACE(REPLACE(CONVERT(char(23), DATEADD(minute, %1, SYSUTCDATETIME()), "
                   "121), '-', ''), ' ', ''), ':', ''), '.', '')")
            .arg(kStampToleranceMinutes);
    return QStringLiteral("replace(strftime('%Y%m%d%H%M%f', 'now', '+%1 minutes'), '.', '')")
        .arg(kStampToleranceMinutes);
}

QString insertRightsStatement() {
    return QStringLiteral(
        "SELECT HAS_PERMS_BY_NAME('FADMXX', 'OBJECT', 'INSERT') AS FIGURES, "
        "HAS_PERMS_BY_NAME('FADMXY', 'OBJECT', 'INSERT') AS RECORDS");
}

QString stampWidthStatement() {
    return QStringLiteral(
        "SELECT CHARACTER_MAXIMUM_LENGTH AS Width FROM INFORMATION_SCHEMA.COLUMNS\n"
        "WHERE OBJECT_ID(QUOTENAME(TABLE_SCHEMA) + '.' + QUOTENAME(TABLE_NAME)) = OBJECT_ID('FADMXX')\n"
        "AND COLUMN_NAME = 'XX006'");
}

QString orderTypeList(OrderSet orders) {
    return orders == OrderSet::First ? QStringLiteral("('3221', '5221')")
                                     : QStringLiteral("('2221', '222U')");
}

QString orderDatePart(PeriodKind part, Dialect dialect) {
    if (dialect == Dialect::TSql) {
        const QString date = QStringLiteral("CONVERT(datetime, TC003, 112)");
        switch (part) {
            case PeriodKind::Week:
                return QStringLiteral("DATEPART(week, ") + date + u')';
            case PeriodKind::Month:
                return QStringLiteral("MONTH(") + date + u')';
            case PeriodKind::Year:
                break;
        }
        return QStringLiteral("YEAR(") + date + u')';
    }
    switch (part) {
        case PeriodKind::Week:
            return QStringLiteral("erp_week(TC003)");
        case PeriodKind::Month:
            return QStringLiteral("erp_month(TC003)");
        case PeriodKind::Year:
            break;
    }
    return QStringLiteral("erp_year(TC003)");
}

QString countedOrderCondition(OrderSet orders) {
    return QStringLiteral("TC027 = 'Y' AND TC001 IN ") + orderTypeList(orders);
}

QString periodTestParameter(const JobSpec& job) {
    return job.period == PeriodKind::Year ? QStringLiteral("Year") : periodParameter(job);
}

QString countedOrdersOfPeriod(const JobSpec& job, Dialect dialect) {
    return QStringLiteral(
               "%1\n"
               "AND TC003 >= :DateFrom AND TC003 <= :DateTo\n"
               "AND %2 = :%3")
        .arg(countedOrderCondition(job.orders), orderDatePart(job.period, dialect), periodTestParameter(job));
}

// A date text the server takes is eight digits (blanks after them aside) of a datetime from 1753;
// the embedded engine's erp_is_date applies the same rule.
QString undatedOrdersStatement(Dialect dialect) {
    const QString noDate =
        dialect == Dialect::TSql
            ? QStringLiteral("(TC003 IS NULL OR LEN(TC003) <> 8 "
                             "OR TC003 NOT LIKE '[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]%' "
                             "OR TRY_CONVERT(datetime, TC003, 112) IS NULL)")
            : QStringLiteral("erp_is_date(TC003) = 0");
    const QString ofTheYear =
        dialect == Dialect::TSql
            ? QStringLiteral("(TC003 IS NULL OR SUBSTRING(TC003, 1, 4) = :YearDigits "
                             "OR SUBSTRING(TC003, 1, 4) NOT LIKE '[0-9][0-9][0-9][0-9]')")
            : QStringLiteral("(TC003 IS NULL OR substr(TC003, 1, 4) = :YearDigits "
                             "OR NOT substr(TC003, 1, 4) GLOB '[0-9][0-9][0-9][0-9]')");
    return QStringLiteral("SELECT TC001, TC002, TC003 FROM COPTC\n"
                          "WHERE TC027 = 'Y' AND TC001 IN ('3221', '5221', '2221', '222U')\n"
                          "AND %1\nAND %2\n"
                          "ORDER BY TC001, TC002")
        .arg(noDate, ofTheYear);
}

QString yearDigits(int year) {
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

QString undatedOrdersProblem(const std::vector<UndatedOrder>& found, OrderSet orders) {
    const QString types = orderTypeList(orders);
    const UndatedOrder* first = nullptr;
    int more = 0;
    for (const UndatedOrder& order : found) {
        if (!types.contains(u'\'' + order.type + u'\'')) continue;
        if (first) {
            ++more;
        } else {
            first = &order;
        }
    }
    if (!first) return {};
    QString problem =
        first->date.isNull()
            ? QCoreApplication::translate("statistics", "COPTC 訂單 %1-%2 沒有日期（TC003 是 Null）")
                  .arg(first->type, first->number)
            : QCoreApplication::translate("statistics", "COPTC 訂單 %1-%2 的日期（TC003）「%3」不是日期")
                  .arg(first->type, first->number, first->date.asText());
    if (more > 0) problem += QCoreApplication::translate("statistics", "，另有 %1 張訂單的日期也不是").arg(more);
    return problem;
}

QString orderAmount(Dialect dialect) {
    return dialect == Dialect::TSql ? QStringLiteral("(TC029 + TC030) * TC009")
                                    : QStringLiteral("dec_mul(dec_add(TC029, TC030), TC009)");
}

MeasuredRows measuredRows(Measure measure, Dialect dialect, const QString& keys, const QString& rows) {
    if (measure == Measure::Quantity)
        return {dialect == Dialect::TSql ? QStringLiteral("SUM(TC031)") : QStringLiteral("dec_sum(TC031)"),
                rows};
    if (dialect == Dialect::TSql)
        return {QStringLiteral("ROUND(SUM(%1), 2)").arg(orderAmount(dialect)), rows};
    // The same exact sum, multiplied out per rate rather than per order: the engine's exact
    // functions hand each intermediate value on as text, so summing the amounts per rate costs an
    // order two additions instead of an addition, a product and a sum, each with its text. An order
    // without both amounts adds nothing, as its product would be Null.
    return {QStringLiteral("dec_round(dec_sum(dec_mul(dec_add(AMOUNT, EXTRA), TC009)), 2)"),
            QStringLiteral("FROM (SELECT %1, TC009,\n"
                           "dec_sum(CASE WHEN TC030 IS NOT NULL THEN TC029 END) AS AMOUNT,\n"
                           "dec_sum(CASE WHEN TC029 IS NOT NULL THEN TC030 END) AS EXTRA\n")
                    .arg(keys) +
                rows + QStringLiteral("GROUP BY %1, TC009)\n").arg(keys)};
}

namespace {

// A salesperson's figure as it is stored: on the embedded engine refused, naming the salesperson,
// when its number column would keep it rounded (dec_figure); SQL Server refuses a figure its
// column cannot hold itself.
QString storedFigure(const QString& figure, Dialect dialect) {
    return dialect == Dialect::TSql ? figure : QStringLiteral("dec_figure(%1, TC006)").arg(figure);
}

}  // namespace

const JobSpec& jobFor(PeriodKind period, Measure measure, OrderSet orders) {
    for (const JobSpec& job : jobTable()) {
        if (job.period == period && job.measure == measure && job.orders == orders) return job;
    }
    throw std::logic_error("no statistics job counts that");
}

QString figureRowStatement(const JobSpec& job, Dialect dialect, bool stamped) {
    const QString orderRows =
        QStringLiteral("FROM COPTC\nWHERE ") + countedOrdersOfPeriod(job, dialect) + u'\n';
    const MeasuredRows measured = measuredRows(job.measure, dialect, QStringLiteral("TC006"), orderRows);
    return QStringLiteral(
               "INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)\n"
               "SELECT :Company, '%1', '%2', :YearText, :%3, %4, TC006, %5\n"
               "%6"
               "GROUP BY TC006")
        .arg(recordKindCode(RecordKind::Figure), QLatin1String(job.code), periodParameter(job),
             storedFigure(measured.measure, dialect), stamped ? stampExpression(dialect) : QStringLiteral("''"), measured.source);
}

namespace {

const char* orderSetNumber(OrderSet orders) {
    return orders == OrderSet::First ? "1" : "2";
}

}  // namespace

// One grouped pass over the year's counted orders of both sets into the work table. Each order's
// exact amount is summed, which adds up to what the jobs compute per rate, and keeps the work
// table to one row per salesperson, set, week and month.
//
// The embedded engine sums the groups without sorting the orders (dec_sums_by) and stores them
// through json_each, the sums as decimal texts, so that nothing is rounded on the way.
//
// On SQL Server the table is made by a batch of the session's own (it has no parameter, and runs
// unprepared): one made within a prepared statement would go when that ends. It takes the ERP's
// own column types and the sums' exact types from a select of no rows, so that nothing is rounded
// either; the pass itself is a prepared statement.
QStringList yearOrdersStatements(Dialect dialect) {
    const QString counted = QStringLiteral("TC027 = 'Y' AND TC001 IN ('3221', '5221', '2221', '222U')");
    const QString orderSet = QStringLiteral("CASE WHEN TC001 IN %1 THEN %2 ELSE %3 END")
                                 .arg(orderTypeList(OrderSet::First), QLatin1String(orderSetNumber(OrderSet::First)),
                                      QLatin1String(orderSetNumber(OrderSet::Second)));
    const QString week = orderDatePart(PeriodKind::Week, dialect);
    const QString month = orderDatePart(PeriodKind::Month, dialect);
    if (dialect == Dialect::TSql) {
        return {QStringLiteral("IF OBJECT_ID('tempdb..#YEAR_ORDERS') IS NOT NULL DROP TABLE #YEAR_ORDERS;\n"
                               "SELECT TOP 0 TC006, 0 AS ORDERSET, 0 AS WEEK, 0 AS MONTH, SUM(TC031) AS QUANTITY,\n"
                               "SUM(%1) AS AMOUNT\n"
                               "INTO #YEAR_ORDERS FROM COPTC GROUP BY TC006")
                    .arg(orderAmount(dialect)),
                QStringLiteral("INSERT INTO #YEAR_ORDERS (TC006, ORDERSET, WEEK, MONTH, QUANTITY, AMOUNT)\n"
                               "SELECT TC006, %1, %2, %3, SUM(TC031), SUM(%4)\n"
                               "FROM COPTC\n"
                               "WHERE %5 AND TC003 >= :DateFrom AND TC003 <= :DateTo\n"
                               "GROUP BY TC006, %1, %2, %3")
                    .arg(orderSet, week, month, orderAmount(dialect), counted)};
    }
    return {QStringLiteral("DROP TABLE IF EXISTS temp.YEAR_ORDERS"),
            QStringLiteral("CREATE TEMP TABLE YEAR_ORDERS (TC006 TEXT COLLATE RTRIM, ORDERSET INTEGER, WEEK INTEGER, "
                           "MONTH INTEGER, QUANTITY TEXT, AMOUNT TEXT)"),
            QStringLiteral(
                "INSERT INTO temp.YEAR_ORDERS\n"
                "SELECT value ->> 0, value ->> 1, value ->> 2, value ->> 3, value ->> 4, value ->> 5\n"
                "FROM json_each((SELECT dec_sums_by(4, TC006, %1, %2, %3,\n"
                "TC031, %4)\n"
                "FROM COPTC\n"
                "WHERE %5 AND TC003 >= :DateFrom AND TC003 <= :DateTo))")
                .arg(orderSet, week, month, orderAmount(dialect), counted)};
}

// The work table's sums are partial sums of the job's, which add up to it exactly; an amount is
// rounded once, after.
QString yearOrdersFigureRowStatement(const JobSpec& job, Dialect dialect, bool stamped) {
    const bool tsql = dialect == Dialect::TSql;
    const QString measure = job.measure == Measure::Quantity
                                ? (tsql ? QStringLiteral("SUM(QUANTITY)") : QStringLiteral("dec_sum(QUANTITY)"))
                                : (tsql ? QStringLiteral("ROUND(SUM(AMOUNT), 2)")
                                        : QStringLiteral("dec_round(dec_sum(AMOUNT), 2)"));
    QString period;
    if (job.period == PeriodKind::Week) period = QStringLiteral(" AND WEEK = :Week");
    if (job.period == PeriodKind::Month) period = QStringLiteral(" AND MONTH = :Month");
    return QStringLiteral(
               "INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)\n"
               "SELECT :Company, '%1', '%2', :YearText, :%3, %4, TC006, %5\n"
               "FROM %6\n"
               "WHERE ORDERSET = %7%8\n"
               "GROUP BY TC006")
        .arg(recordKindCode(RecordKind::Figure), QLatin1String(job.code), periodParameter(job),
             storedFigure(measure, dialect), stamped ? stampExpression(dialect) : QStringLiteral("''"),
             tsql ? QStringLiteral("#YEAR_ORDERS") : QStringLiteral("temp.YEAR_ORDERS"),
             QLatin1String(orderSetNumber(job.orders)), period);
}

QString jobBatchStatement(const JobSpec& job, bool stamped, bool fromYearOrders) {
    const QString figures = fromYearOrders ? yearOrdersFigureRowStatement(job, Dialect::TSql, stamped)
                                           : figureRowStatement(job, Dialect::TSql, stamped);
    const QString counted = QStringLiteral("SET NOCOUNT OFF;\n") + figures +
                            QStringLiteral(";\nSET NOCOUNT ON;\n");
    const QString record = runRecordStatement(job) + QStringLiteral(";\n");
    return QStringLiteral("SET XACT_ABORT ON;\nSET NOCOUNT ON;\nBEGIN TRANSACTION;\n") +
           (job.period == PeriodKind::Week ? record + counted : counted + record) +
           QStringLiteral("COMMIT TRANSACTION;\nSET NOCOUNT OFF;\nSET XACT_ABORT OFF;");
}

QString openTransactionRollbackStatement() {
    return QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
}

QString runRecordStatement(const JobSpec& job) {
    return QStringLiteral(
               "INSERT INTO FADMXY (COMPANY, XY000, XY001, XY002, XY003)\n"
               "VALUES (:Company, '%1', '%2', :YearText, :%3)")
        .arg(recordKindCode(RecordKind::Figure), QLatin1String(job.code), periodParameter(job));
}

DateTexts dateTexts(const std::optional<erp::DayRange>& days) {
    // Order dates are texts yyyymmdd, so the first and last day bound the dates counted and the
    // order index reads those days only. No days binds a range that holds no text.
    if (!days) return {QStringLiteral("99999999"), QStringLiteral("00000000")};
    return {days->first.toString(QStringLiteral("yyyyMMdd")),
            days->last.toString(QStringLiteral("yyyyMMdd"))};
}

void bindCountedOrdersOfPeriod(platform::Query& query, const JobSpec& job, int year, qint32 period) {
    const DateTexts dates = dateTexts(calendar::periodDays(job.period, year, period));
    query.setParameter(QStringLiteral("DateFrom"), dates.from);
    query.setParameter(QStringLiteral("DateTo"), dates.to);
    query.setParameter(periodTestParameter(job), job.period == PeriodKind::Year ? year : period);
}

namespace {

// The values that a job's statements bind.
struct Bindings {
    QString company;
    QString yearText;
    qint32 period = 0;
    qint32 year = 0;
};

Bindings bindingsFor(const JobSpec& job, const JobInputs& in) {
    Bindings b;
    b.company = in.companyCode;
    b.yearText = in.period.yearText();
    b.year = in.period.requireYear();
    b.period = in.period.value(job.period);
    return b;
}

// Which orders a figure-row statement reads: none (the run record), its period's, or the batch's
// work table.
enum class Reads { Nothing, PeriodOrders, YearOrders };

qint64 runStatement(platform::Query& query, const QString& sql, const JobSpec& job, const Bindings& b,
                    Reads reads) {
    query.setSql(sql);
    query.setParameter(QStringLiteral("Company"), b.company);
    query.setParameter(QStringLiteral("YearText"), b.yearText);
    query.setParameter(periodParameter(job), b.period);
    if (reads == Reads::PeriodOrders) bindCountedOrdersOfPeriod(query, job, b.year, b.period);
    return query.execute();
}

}  // namespace

bool JobRunner::stampFits() {
    if (stampFits_) return *stampFits_;
    if (query_.dialect() != Dialect::TSql) return *(stampFits_ = true);
    QString problem;
    try {
        query_.setSql(stampWidthStatement());
        query_.open();
        const platform::Variant width =
            query_.atEnd() ? platform::Variant() : query_.fieldValue(QStringLiteral("Width"));
        query_.close();
        const bool fits = !width.isNull() && (width.toInt() < 0 || width.toInt() >= kStampLength);
        if (!fits)
            problem = width.isNull()
                          ? QStringLiteral("XX006 of FADMXX is no text column")
                          : QStringLiteral("XX006 of FADMXX holds %1 characters").arg(width.toInt());
    } catch (const platform::Exception& e) {
        problem = QStringLiteral("the width of XX006 of FADMXX cannot be read: ") + e.message();
    }
    stampFits_ = problem.isEmpty();
    if (!problem.isEmpty()) {
        platform::FailureLog::write(
            QStringLiteral("run stamps"),
            problem + QStringLiteral("; figure rows are stored without their run's stamp, so the summary "
                                     "cannot tell a re-run from the first run. XX006 needs %1 characters.")
                          .arg(kStampLength));
    }
    return *stampFits_;
}

bool JobRunner::readYearOrders(quint64 batch, int year) {
    platform::Connection* connection = query_.connection();
    const quint64 session = connection && connection->isOpen() ? connection->sessionsOpened() : 0;
    if (yearOrders_ && yearOrders_->batch == batch && yearOrders_->year == year &&
        (!yearOrders_->read || yearOrders_->session == session))
        return yearOrders_->read;
    yearOrders_ = YearOrders{batch, year, 0, false};
    if (!QDate(year, 1, 1).isValid()) return false;
    const DateTexts days = dateTexts(erp::DayRange{QDate(year, 1, 1), QDate(year, 12, 31)});
    try {
        for (const QString& sql : yearOrdersStatements(query_.dialect())) {
            query_.setSql(sql);
            if (sql.contains(QLatin1String(":DateFrom"))) {
                query_.setParameter(QStringLiteral("DateFrom"), days.from);
                query_.setParameter(QStringLiteral("DateTo"), days.to);
                query_.execute();
            } else {
                query_.executeUnprepared();
            }
        }
        yearOrders_->session = connection ? connection->sessionsOpened() : 0;
        yearOrders_->read = true;
    } catch (const platform::Cancelled&) {
        yearOrders_.reset();  // a stop ends the job; a later batch reads again
        throw;
    } catch (const platform::Exception& e) {
        platform::FailureLog::write(QStringLiteral("the batch's orders"),
                                    e.message() + QStringLiteral("; each job reads its own period's orders"),
                                    QString::number(year));
    }
    return yearOrders_->read;
}

const std::vector<UndatedOrder>& JobRunner::undatedOrders(quint64 batch, int year) {
    platform::Connection* connection = query_.connection();
    const quint64 session = connection && connection->isOpen() ? connection->sessionsOpened() : 0;
    if (batch != 0 && undated_ && undated_->batch == batch && undated_->year == year && undated_->session == session)
        return undated_->orders;
    undated_.reset();
    std::vector<UndatedOrder> orders;
    query_.setSql(undatedOrdersStatement(query_.dialect()));
    query_.setParameter(QStringLiteral("YearDigits"), yearDigits(year));
    query_.open();
    for (; !query_.atEnd(); query_.next()) {
        orders.push_back({platform::trimControl(query_.fieldValue(QStringLiteral("TC001")).asText()),
                          platform::trimControl(query_.fieldValue(QStringLiteral("TC002")).asText()),
                          query_.fieldValue(QStringLiteral("TC003"))});
    }
    query_.close();
    undated_ = Undated{batch, year, connection ? connection->sessionsOpened() : 0, std::move(orders)};
    return undated_->orders;
}

// Both statements run in one transaction: the run record says the figures of the period exist, so
// the one is stored with the other or neither is. On SQL Server the job travels as one request
// that begins, stores both and commits; elsewhere the connection's transaction holds them. A
// failure rolls back what the first statement added (a lost connection or a killed process leaves
// the server to roll it back).
JobOutcome JobRunner::run(const JobSpec& job, const JobInputs& inputs) {
    platform::Query& query = query_;
    JobOutcome outcome;
    std::optional<platform::Transaction> transaction;
    bool batch = false;
    try {
        const Bindings b = bindingsFor(job, inputs);
        // An order of the year whose date is no date belongs to no period the job can tell: the
        // job stores nothing rather than figures that leave it out.
        if (const QString problem = undatedOrdersProblem(undatedOrders(inputs.batch, b.year), job.orders);
            !problem.isEmpty())
            throw platform::Exception(problem);
        batch = query.dialect() == Dialect::TSql;
        const bool stamped = stampFits();
        const Reads reads =
            inputs.batch != 0 && readYearOrders(inputs.batch, b.year) ? Reads::YearOrders : Reads::PeriodOrders;
        if (batch) {
            outcome.figureRows = runStatement(
                query, jobBatchStatement(job, stamped, reads == Reads::YearOrders), job, b, reads);
        } else {
            const QString figures = reads == Reads::YearOrders
                                        ? yearOrdersFigureRowStatement(job, query.dialect(), stamped)
                                        : figureRowStatement(job, query.dialect(), stamped);
            const QString record = runRecordStatement(job);
            transaction.emplace(*query.connection());
            // Week jobs store their run record first, month and year jobs their figure rows.
            if (job.period == PeriodKind::Week) {
                runStatement(query, record, job, b, Reads::Nothing);
                outcome.figureRows = runStatement(query, figures, job, b, reads);
            } else {
                outcome.figureRows = runStatement(query, figures, job, b, reads);
                runStatement(query, record, job, b, Reads::Nothing);
            }
            transaction->commit();
        }
        outcome.stored = true;
    } catch (const platform::Cancelled& e) {
        outcome.stopped = true;
        outcome.cause = e.message();
    } catch (const platform::NoAnswer& e) {
        outcome.noAnswer = true;
        outcome.cause = e.message();
    } catch (const platform::Exception& e) {
        outcome.cause = e.message();
    } catch (const std::exception& e) {
        outcome.cause = QString::fromUtf8(e.what());
    }
    if (!outcome.stored) {
        outcome.figureRows = 0;
        // A stopped job's statements are refused from here on; its own rollback still runs.
        if (outcome.stopped && query.connection()) query.connection()->resume();
        try {
            if (transaction) {
                transaction->rollback();
            } else if (batch && query.connection() && query.connection()->isOpen()) {
                query.setSql(openTransactionRollbackStatement());
                query.execute();
            }
        } catch (const platform::Exception& e) {
            outcome.cause += QStringLiteral(" | the rollback failed too: ") + e.message();
        }
        platform::FailureLog::write(QStringLiteral("job %1").arg(QLatin1String(job.code)), outcome.cause,
                                    inputs.period.text(job.period));
    }
    return outcome;
}

}  // namespace statistics
