// The SQL Server texts of the jobs cannot run here: each is parsed by node-sql-parser in its
// "transactsql" dialect, and the parse tree is checked for what the statement must do.
#include "db/Database.h"
#include "report/OrdersBehind.h"
#include "report/PeriodState.h"
#include "report/SummaryRead.h"
#include "report/Trend.h"
#include "statistics/Jobs.h"
#include "targets/TargetStore.h"
#include "support/GTestPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using platform::Dialect;

namespace {

// Reads a JSON array of statement texts on stdin and writes for each one either {"error": ...} or
// what the insert does: its table and columns, where its values come from, each value and each
// comparison of its WHERE clause written back as compact text, and how the comparisons join. A
// select is told the same way, its subqueries in the select list and the FROM clause included.
constexpr const char* kSummarise = R"js(
const { Parser } = require('node-sql-parser');
const texts = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const render = (n) => {
  if (!n || typeof n !== 'object') return '?';
  if (n.ast) {
    const q = selectSummary(n.ast);
    return '(SELECT ' + q.columns.map((c) => c.value).join(',') + ' FROM ' + q.from.map((f) => f.table).join(',') +
           ' WHERE ' + q.where.join(' AND ') + ')';
  }
  switch (n.type) {
    case 'column_ref':
      return (n.table ? n.table + '.' : '') + (typeof n.column === 'string' ? n.column : String(n.column.expr.value));
    case 'number': return String(n.value);
    case 'single_quote_string': return "'" + n.value + "'";
    case 'param': return ':' + n.value;
    case 'expr_list': return '(' + n.value.map(render).join(',') + ')';
    case 'function':
      return n.name.name.map((p) => p.value).join('.').toUpperCase() + render(n.args || { type: 'expr_list', value: [] });
    case 'aggr_func': return String(n.name).toUpperCase() + '(' + render(n.args.expr) + ')';
    case 'binary_expr': {
      const text = render(n.left) + (n.operator === 'IN' ? ' IN ' : n.operator) + render(n.right);
      return n.parentheses ? '(' + text + ')' : text;
    }
    default: return '?' + n.type;
  }
};
const comparisons = (n, out, joins) => {
  if (!n) return;
  if (n.type === 'binary_expr' && (n.operator === 'AND' || n.operator === 'OR')) {
    joins.add(n.operator);
    comparisons(n.left, out, joins);
    comparisons(n.right, out, joins);
  } else {
    out.push(render(n));
  }
};
const selectSummary = (s) => {
  const where = [], joins = new Set();
  comparisons(s.where, where, joins);
  return {
    top: s.top ? s.top.value : null,
    columns: s.columns.map((c) => (c.expr.ast ? { subquery: selectSummary(c.expr.ast), as: c.as }
                                               : { value: render(c.expr), as: c.as })),
    from: (s.from || []).map((f) => (f.expr && f.expr.ast
        ? { subquery: selectSummary(f.expr.ast), as: f.as }
        : { table: f.table, join: f.join || null, on: f.on ? render(f.on) : null })),
    where,
    joins: [...joins],
    groupBy: s.groupby ? s.groupby.columns.map(render) : [],
    orderBy: s.orderby ? s.orderby.map((o) => render(o.expr)) : [],
  };
};
const out = texts.map((text) => {
  let ast;
  try { ast = new Parser().astify(text, { database: 'transactsql' }); }
  catch (e) { return { error: String(e.message) }; }
  if (Array.isArray(ast)) {
    if (ast.length !== 1) return { error: 'not one statement' };
    ast = ast[0];
  }
  const v = ast.values || {};
  const where = [], joins = new Set();
  if (v.type === 'select') comparisons(v.where, where, joins);
  return {
    type: ast.type,
    table: ast.table && ast.table[0] ? ast.table[0].table : null,
    columns: ast.columns || [],
    source: v.type === 'select' ? 'select from ' + (v.from || []).map((f) => f.table).join(',') : v.type,
    values: v.type === 'select' ? v.columns.map((c) => render(c.expr))
                                : (v.values || []).map((row) => render(row)),
    where,
    joins: [...joins],
    groupBy: v.groupby ? v.groupby.columns.map(render) : [],
    select: ast.type === 'select' ? selectSummary(ast) : null,
  };
});
process.stdout.write(JSON.stringify(out));
)js";

// The node_modules folders to look in, first match wins: the environment's choice, this build
// folder's, then the one scripts/install-deps fills.
QStringList moduleFolders() {
    QStringList folders;
    if (qEnvironmentVariableIsSet("SALESSTATS_NODE_MODULES"))
        folders << qEnvironmentVariable("SALESSTATS_NODE_MODULES");
    folders << QStringLiteral(SALESSTATS_NODE_MODULES) << QStringLiteral(SALESSTATS_NODE_MODULES_INSTALLED);
    return folders;
}

// ADO-style ":name" parameters, as the query finds them, become T-SQL variables "@name".
QString withVariables(QString sql) {
    for (const QString& name : platform::parseParameters(sql).names) {
        sql.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(QRegularExpression::escape(name))),
                    u'@' + name);
    }
    return sql;
}

class TSqlStatements : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty()) GTEST_SKIP() << "node is not installed; scripts/install-deps installs it";
        for (const QString& folder : moduleFolders()) {
            if (QDir(folder).exists(QStringLiteral("node-sql-parser"))) modules_ = folder;
            if (!modules_.isEmpty()) break;
        }
        if (modules_.isEmpty()) {
            GTEST_SKIP() << "node-sql-parser is not installed in " << moduleFolders().join(u' ').toStdString()
                         << "; scripts/install-deps installs it";
        }
        node_ = node;
    }

    // The parser's summary of each text, in order.
    std::vector<QJsonObject> summarise(const QStringList& texts) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODE_PATH"), modules_);
        process.setProcessEnvironment(env);
        process.start(node_, {QStringLiteral("-e"), QString::fromUtf8(kSummarise)});
        process.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        std::vector<QJsonObject> out;
        for (const auto& v : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
            out.push_back(v.toObject());
        EXPECT_EQ(out.size(), static_cast<size_t>(texts.size()));
        return out;
    }

    static QStringList strings(const QJsonValue& v) {
        QStringList list;
        for (const auto& item : v.toArray()) list << item.toString();
        return list;
    }

    QString node_;
    QString modules_;
};

// Each figure-row text sums per salesperson with the server's own calendar and rounding: the
// order date converted as yyyymmdd (style 112), the week by DATEPART(week, ...), and the amount
// rounded once, after summing. The dates read are the period's days; the one exact date test is
// the period's own.
TEST_F(TSqlStatements, FigureRowStatementsParseAndUseTheServersCalendarAndRounding) {
    const auto& jobs = statistics::jobTable();
    QStringList texts;
    for (const auto& job : jobs) texts << withVariables(statistics::figureRowStatement(job, Dialect::TSql));
    const auto parsed = summarise(texts);
    ASSERT_EQ(parsed.size(), jobs.size());

    const QString date = QStringLiteral("CONVERT(datetime,TC003,112)");
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto& job = jobs[i];
        const QJsonObject& s = parsed[i];
        SCOPED_TRACE(job.code);
        ASSERT_FALSE(s.contains(QStringLiteral("error")))
            << s.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(s.value(QStringLiteral("type")).toString(), QStringLiteral("insert"));
        EXPECT_EQ(s.value(QStringLiteral("table")).toString(), QStringLiteral("FADMXX"));
        EXPECT_EQ(strings(s.value(QStringLiteral("columns"))).join(u','),
                  QStringLiteral("COMPANY,XX000,XX001,XX002,XX003,XX004,XX005,XX006"));
        EXPECT_EQ(s.value(QStringLiteral("source")).toString(), QStringLiteral("select from COPTC"));

        const QString measure = job.measure == statistics::Measure::Amount
                                    ? QStringLiteral("ROUND(SUM((TC029+TC030)*TC009),2)")
                                    : QStringLiteral("SUM(TC031)");
        const QString period = QStringLiteral("@") + statistics::periodParameter(job);
        EXPECT_EQ(
            strings(s.value(QStringLiteral("values"))),
            (QStringList{
                QStringLiteral("@Company"), QStringLiteral("'1'"), u'\'' + QLatin1String(job.code) + u'\'',
                QStringLiteral("@YearText"), period, measure, QStringLiteral("TC006"),
                QStringLiteral("REPLACE(REPLACE(REPLACE(REPLACE(CONVERT(CHAR(23),SYSUTCDATETIME(),121),"
                               "'-',''),' ',''),':',''),'.','')")}));

        QStringList where{QStringLiteral("TC027='Y'"),
                          job.orders == statistics::OrderSet::First
                              ? QStringLiteral("TC001 IN ('3221','5221')")
                              : QStringLiteral("TC001 IN ('2221','222U')"),
                          QStringLiteral("TC003>=@DateFrom"), QStringLiteral("TC003<=@DateTo")};
        if (job.period == statistics::PeriodKind::Week)
            where << QStringLiteral("DATEPART(week,%1)=@Week").arg(date);
        if (job.period == statistics::PeriodKind::Month)
            where << QStringLiteral("MONTH(%1)=@Month").arg(date);
        if (job.period == statistics::PeriodKind::Year) where << QStringLiteral("YEAR(%1)=@Year").arg(date);
        EXPECT_EQ(strings(s.value(QStringLiteral("where"))), where);
        EXPECT_EQ(strings(s.value(QStringLiteral("joins"))), QStringList{QStringLiteral("AND")});
        EXPECT_EQ(strings(s.value(QStringLiteral("groupBy"))), QStringList{QStringLiteral("TC006")});
    }
}

// A batch's one read of the year's orders: the work table made from a select of no rows, the pass
// that fills it through the order index, and each job's figure rows summed from it.
TEST_F(TSqlStatements, TheBatchsReadOfTheYearParses) {
    const QStringList read = statistics::yearOrdersStatements(Dialect::TSql);
    ASSERT_EQ(read.size(), 2);
    // The parser takes the work table's two statements (the drop of one left by an earlier batch,
    // the select of no rows into the new one) one at a time.
    const QStringList table = read[0].split(QStringLiteral(";\n"));
    ASSERT_EQ(table.size(), 2);
    QStringList texts{withVariables(read[1]), table[0], table[1]};
    const auto& jobs = statistics::jobTable();
    for (const auto& job : jobs) texts << withVariables(statistics::yearOrdersFigureRowStatement(job, Dialect::TSql));
    const auto parsed = summarise(texts);
    ASSERT_EQ(parsed.size(), static_cast<size_t>(texts.size()));
    for (const QJsonObject& s : parsed)
        ASSERT_FALSE(s.contains(QStringLiteral("error"))) << s.value(QStringLiteral("error")).toString().toStdString();

    const QJsonObject& fill = parsed[0];
    EXPECT_EQ(fill.value(QStringLiteral("type")).toString(), QStringLiteral("insert"));
    EXPECT_EQ(fill.value(QStringLiteral("table")).toString(), QStringLiteral("#YEAR_ORDERS"));
    EXPECT_EQ(fill.value(QStringLiteral("source")).toString(), QStringLiteral("select from COPTC"));
    EXPECT_EQ(strings(fill.value(QStringLiteral("where"))),
              (QStringList{QStringLiteral("TC027='Y'"), QStringLiteral("TC001 IN ('3221','5221','2221','222U')"),
                           QStringLiteral("TC003>=@DateFrom"), QStringLiteral("TC003<=@DateTo")}));
    for (size_t i = 0; i < jobs.size(); ++i) {
        const QJsonObject& s = parsed[i + 3];
        SCOPED_TRACE(jobs[i].code);
        EXPECT_EQ(s.value(QStringLiteral("table")).toString(), QStringLiteral("FADMXX"));
        EXPECT_EQ(s.value(QStringLiteral("source")).toString(), QStringLiteral("select from #YEAR_ORDERS"));
        EXPECT_EQ(strings(s.value(QStringLiteral("groupBy"))), QStringList{QStringLiteral("TC006")});
    }
}

// The check for orders whose date is no date reads COPTC's counted orders of either set.
TEST_F(TSqlStatements, TheUndatedOrdersCheckParses) {
    QStringList texts;
    texts << withVariables(statistics::undatedOrdersStatement(Dialect::TSql));
    const auto parsed = summarise(texts);
    ASSERT_EQ(parsed.size(), static_cast<size_t>(texts.size()));
    for (const QJsonObject& s : parsed) {
        ASSERT_FALSE(s.contains(QStringLiteral("error"))) << s.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(s.value(QStringLiteral("type")).toString(), QStringLiteral("select"));
    }
}

TEST_F(TSqlStatements, RunRecordStatementsParse) {
    const auto& jobs = statistics::jobTable();
    QStringList texts;
    for (const auto& job : jobs) texts << withVariables(statistics::runRecordStatement(job));
    const auto parsed = summarise(texts);
    ASSERT_EQ(parsed.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto& job = jobs[i];
        const QJsonObject& s = parsed[i];
        SCOPED_TRACE(job.code);
        ASSERT_FALSE(s.contains(QStringLiteral("error")))
            << s.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(s.value(QStringLiteral("type")).toString(), QStringLiteral("insert"));
        EXPECT_EQ(s.value(QStringLiteral("table")).toString(), QStringLiteral("FADMXY"));
        EXPECT_EQ(strings(s.value(QStringLiteral("columns"))).join(u','),
                  QStringLiteral("COMPANY,XY000,XY001,XY002,XY003"));
        EXPECT_EQ(s.value(QStringLiteral("source")).toString(), QStringLiteral("values"));
        EXPECT_EQ(strings(s.value(QStringLiteral("values"))),
                  QStringList{QStringLiteral("(@Company,'1','%1',@YearText,@%2)")
                                  .arg(QLatin1String(job.code), statistics::periodParameter(job))});
    }
}

// The summary reads the salesperson list and, per listed code, each figure column's first row
// by the code without its blanks, all in one statement.
TEST_F(TSqlStatements, SummaryStatementParsesAndLooksUpEachFigureByTheTrimmedCode) {
    const auto parsed = summarise({withVariables(report::summaryStatement(Dialect::TSql))});
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_FALSE(parsed[0].contains(QStringLiteral("error")))
        << parsed[0].value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(parsed[0].value(QStringLiteral("type")).toString(), QStringLiteral("select"));
    const QJsonObject select = parsed[0].value(QStringLiteral("select")).toObject();
    EXPECT_TRUE(select.value(QStringLiteral("where")).toArray().isEmpty());

    const QJsonArray from = select.value(QStringLiteral("from")).toArray();
    ASSERT_EQ(from.size(), 1);
    EXPECT_EQ(from[0].toObject().value(QStringLiteral("as")).toString(), QStringLiteral("p"));
    const QJsonObject list = from[0].toObject().value(QStringLiteral("subquery")).toObject();
    QStringList listColumns;
    for (const auto& c : list.value(QStringLiteral("columns")).toArray())
        listColumns << c.toObject().value(QStringLiteral("value")).toString();
    EXPECT_EQ(listColumns, (QStringList{"XX005", "MV002"}));
    QStringList listTables;
    for (const auto& t : list.value(QStringLiteral("from")).toArray()) {
        const QJsonObject table = t.toObject();
        listTables << table.value(QStringLiteral("table")).toString() + u' ' +
                          table.value(QStringLiteral("join")).toString() + u' ' +
                          table.value(QStringLiteral("on")).toString();
    }
    EXPECT_EQ(listTables, (QStringList{"FADMXX  ", "CMSMV LEFT JOIN XX005=MV001"}));
    EXPECT_EQ(strings(list.value(QStringLiteral("groupBy"))), (QStringList{"XX005", "MV002"}));

    const QJsonArray columns = select.value(QStringLiteral("columns")).toArray();
    const auto& figures = report::figureColumns();
    ASSERT_EQ(columns.size(), static_cast<qsizetype>(2 + figures.size()));
    EXPECT_EQ(columns[0].toObject().value(QStringLiteral("value")).toString(), QStringLiteral("XX005"));
    EXPECT_EQ(columns[1].toObject().value(QStringLiteral("value")).toString(), QStringLiteral("MV002"));
    for (size_t i = 0; i < figures.size(); ++i) {
        const report::FigureColumn& figure = figures[i];
        SCOPED_TRACE(figure.header);
        const QJsonObject column = columns[static_cast<qsizetype>(2 + i)].toObject();
        EXPECT_EQ(column.value(QStringLiteral("as")).toString(), report::figureResultColumn(figure));
        const QJsonObject lookup = column.value(QStringLiteral("subquery")).toObject();
        EXPECT_EQ(lookup.value(QStringLiteral("top")).toInt(), 1);
        ASSERT_EQ(lookup.value(QStringLiteral("columns")).toArray().size(), 1);
        EXPECT_EQ(
            lookup.value(QStringLiteral("columns")).toArray()[0].toObject().value(QStringLiteral("value")),
            QStringLiteral("XX004"));
        ASSERT_EQ(lookup.value(QStringLiteral("from")).toArray().size(), 1);
        EXPECT_EQ(lookup.value(QStringLiteral("from")).toArray()[0].toObject().value(QStringLiteral("table")),
                  QStringLiteral("FADMXX"));
        const QStringList period{
            QStringLiteral("COMPANY=@Company"),
            // Figure rows are of kind "1", target rows of kind "3".
            QStringLiteral("XX000='%1'")
                .arg(report::isTargetColumn(figure) ? QStringLiteral("3") : QStringLiteral("1")),
            QStringLiteral("XX001='%1'").arg(QLatin1String(figure.job->code)),
            QStringLiteral("XX002=@YearText"),
            QStringLiteral("XX003=@") + statistics::periodParameter(*figure.job)};
        QStringList where = period;
        where << QStringLiteral("XX005=LTRIM(RTRIM(p.XX005))");
        // A job's figures come from its latest run: the rows with the period's greatest stamp that
        // is not after the server's clock (with five minutes' tolerance). Target rows come from the
        // salesperson's latest import of the year's quantity targets, month and annual rows alike
        // (the summary of the parse shows the two kinds of row, which are or-ed, one after the other).
        const QString ceiling = QStringLiteral("REPLACE(REPLACE(REPLACE(REPLACE(CONVERT(CHAR(23),"
                                               "DATEADD(minute,5,SYSUTCDATETIME()),121),'-',''),' ',''),':',''),'.','')");
        if (!report::isTargetColumn(figure)) {
            where << QStringLiteral("COALESCE(XX006,'')=(SELECT COALESCE(MAX(XX006),'') FROM FADMXX WHERE ") +
                         period.join(QStringLiteral(" AND ")) + QStringLiteral(" AND COALESCE(XX006,'')<=") + ceiling +
                         u')';
        } else {
            where << QStringLiteral("COALESCE(XX006,'')=(SELECT COALESCE(MAX(s.XX006),'') FROM FADMXX WHERE "
                                    "s.COMPANY=@Company AND s.XX000='3' AND s.XX002=@YearText AND s.XX001='M101' AND "
                                    "s.XX003BETWEEN(1,12) AND s.XX001='Y101' AND s.XX003=@RocYear AND "
                                    "s.XX005=LTRIM(RTRIM(p.XX005)) AND COALESCE(s.XX006,'')<=") +
                         ceiling + u')';
        }
        EXPECT_EQ(strings(lookup.value(QStringLiteral("where"))), where);
        EXPECT_EQ(strings(lookup.value(QStringLiteral("joins"))), QStringList{QStringLiteral("AND")});
    }
}

// The questions beside the jobs and the summary parse too: the width of XX006, the period's state,
// which reads run records, the latest stamp of every figure column and its rows stamped after the
// server's clock, and the period's version for the browser face's kept pages.
TEST_F(TSqlStatements, TheStampWidthAndThePeriodStateParse) {
    const auto parsed = summarise(
        {withVariables(statistics::stampWidthStatement()), withVariables(report::periodStateStatement(platform::Dialect::TSql)),
         withVariables(report::periodVersionStatement(platform::Dialect::TSql, report::PeriodSource::Figures)),
         withVariables(report::periodVersionStatement(platform::Dialect::TSql, report::PeriodSource::FiguresAndOrders))});
    ASSERT_EQ(parsed.size(), 4u);
    for (const QJsonObject& s : parsed) {
        ASSERT_FALSE(s.contains(QStringLiteral("error")))
            << s.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(s.value(QStringLiteral("type")).toString(), QStringLiteral("select"));
    }
    const QJsonArray state =
        parsed[1].value(QStringLiteral("select")).toObject().value(QStringLiteral("columns")).toArray();
    EXPECT_EQ(state.size(), static_cast<qsizetype>(4 * report::figureColumns().size()));
}

// The sales targets' statements parse: their reading, the known salespeople, the import's stamp,
// and the row an import adds, an insert of values into FADMXX's columns.
TEST_F(TSqlStatements, TheTargetsStatementsParse) {
    const QStringList texts = {withVariables(targets::yearTargetsStatement(Dialect::TSql)),
                               withVariables(targets::knownSalespeopleStatement()),
                               withVariables(targets::importStampStatement(Dialect::TSql)),
                               withVariables(targets::targetRowStatement(Dialect::TSql))};
    const auto parsed = summarise(texts);
    ASSERT_EQ(parsed.size(), static_cast<size_t>(texts.size()));
    for (size_t i = 0; i < parsed.size(); ++i) {
        SCOPED_TRACE(texts[static_cast<qsizetype>(i)].toStdString());
        ASSERT_FALSE(parsed[i].contains(QStringLiteral("error")))
            << parsed[i].value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(parsed[i].value(QStringLiteral("type")).toString(),
                  i + 1 == parsed.size() ? QStringLiteral("insert") : QStringLiteral("select"));
    }
    EXPECT_EQ(strings(parsed.back().value(QStringLiteral("columns"))).join(u','),
              QStringLiteral("COMPANY,XX000,XX001,XX002,XX003,XX004,XX005,XX006"));
}

// The trend's statements (each measure, weeks and months) and the orders behind each job's figure
// parse, and read COPTC with the jobs' conditions.
TEST_F(TSqlStatements, TheTrendAndTheOrdersBehindAFigureParse) {
    QStringList texts;
    for (report::TrendMeasure m :
         {report::TrendMeasure::Quantity, report::TrendMeasure::Amount, report::TrendMeasure::SecondAmount}) {
        for (statistics::PeriodKind k : {statistics::PeriodKind::Week, statistics::PeriodKind::Month})
            texts << withVariables(report::trendStatement(m, k, Dialect::TSql));
    }
    for (const statistics::JobSpec& job : statistics::jobTable())
        texts << withVariables(report::ordersBehindStatement(job, Dialect::TSql));
    const auto parsed = summarise(texts);
    ASSERT_EQ(parsed.size(), static_cast<size_t>(texts.size()));
    for (size_t i = 0; i < parsed.size(); ++i) {
        SCOPED_TRACE(texts[static_cast<qsizetype>(i)].toStdString());
        ASSERT_FALSE(parsed[i].contains(QStringLiteral("error")))
            << parsed[i].value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(parsed[i].value(QStringLiteral("type")).toString(), QStringLiteral("select"));
        EXPECT_TRUE(texts[static_cast<qsizetype>(i)].contains(QStringLiteral("TC027 = 'Y' AND TC001 IN (")));
    }
}

// The check itself must reject a broken text, or the tests above prove nothing.
TEST_F(TSqlStatements, TheParserRejectsABrokenText) {
    QString figures = withVariables(statistics::figureRowStatement(statistics::jobTable()[1], Dialect::TSql));
    QString summary = withVariables(report::summaryStatement(Dialect::TSql));
    // Each text loses one closing parenthesis.
    const struct {
        QString text;
        const char* part;
        const char* broken;
    } cases[] = {
        {figures, "TC003, 112)", "TC003, 112"},
        {summary, ") AS FIGURE5", " AS FIGURE5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        QString broken = c.text;
        ASSERT_TRUE(broken.contains(QString::fromUtf8(c.part)));
        broken.replace(QString::fromUtf8(c.part), QString::fromUtf8(c.broken));
        const auto parsed = summarise({broken});
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_TRUE(parsed[0].contains(QStringLiteral("error")));
    }
}

}  // namespace
