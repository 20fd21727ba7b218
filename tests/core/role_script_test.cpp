// The role script a site runs for the program's login (package/salesstats-role.sql) grants
// exactly what the program's own SQL Server statements use: the script is read by a parser that
// knows only the statement forms a role script needs (anything else fails the test), and its
// grants are compared with the tables those statements read and insert into.
#include "calendar/Period.h"
#include "report/OrdersBehind.h"
#include "report/PeriodState.h"
#include "report/SummaryRead.h"
#include "report/Trend.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "support/GTestPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <set>

namespace {

// Per catalog ("system" or "company"), per table, the rights: SELECT, INSERT.
using Rights = std::map<QString, std::map<QString, std::set<QString>>>;

// What the program's statements do, read from their text: a table after FROM or JOIN is read,
// one after INSERT INTO is inserted into. Catalog views (INFORMATION_SCHEMA.COLUMNS) show a login
// the tables it has rights on, so they need no grant.
void addUses(Rights& rights, const QString& catalog, const QString& statement) {
    static const QRegularExpression use(QStringLiteral(R"(\b(FROM|JOIN|INSERT\s+INTO)\s+([A-Za-z_][\w.]*))"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = use.globalMatch(statement); it.hasNext();) {
        const auto match = it.next();
        const QString table = match.captured(2).toUpper();
        if (table.contains(u'.')) continue;
        const bool insert = match.captured(1).startsWith(u"INSERT", Qt::CaseInsensitive);
        rights[catalog][table].insert(insert ? QStringLiteral("INSERT") : QStringLiteral("SELECT"));
    }
}

Rights programUses() {
    Rights rights;
    addUses(rights, QStringLiteral("system"), calendar::currentWeekStatement());
    addUses(rights, QStringLiteral("system"), statistics::jobListStatement());
    const QString company = QStringLiteral("company");
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        addUses(rights, company, statistics::jobBatchStatement(job));
    }
    addUses(rights, company, statistics::stampWidthStatement());
    addUses(rights, company, report::salespersonListStatement());
    addUses(rights, company, report::summaryStatement(platform::Dialect::TSql));
    addUses(rights, company, report::periodStateStatement());
    for (const report::TrendMeasure measure :
         {report::TrendMeasure::Quantity, report::TrendMeasure::Amount, report::TrendMeasure::SecondAmount}) {
        for (const calendar::PeriodKind kind : {calendar::PeriodKind::Week, calendar::PeriodKind::Month})
            addUses(rights, company, report::trendStatement(measure, kind, platform::Dialect::TSql));
    }
    for (const statistics::JobSpec& job : statistics::jobTable())
        addUses(rights, company, report::ordersBehindStatement(job, platform::Dialect::TSql));
    return rights;
}

// The script's statements: comments dropped, batches split at "GO" lines, statements at ";",
// white space made single blanks.
QStringList statements(const QString& script) {
    QStringList found;
    QString batch;
    for (QString line : script.split(u'\n')) {
        const qsizetype comment = line.indexOf(QLatin1String("--"));
        if (comment >= 0) line.truncate(comment);
        if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) line = QStringLiteral(";");
        batch += line + u' ';
    }
    for (const QString& statement : batch.split(u';')) {
        const QString simplified = statement.simplified();
        if (!simplified.isEmpty()) found << simplified;
    }
    return found;
}

struct Script {
    Rights grants;
    std::set<QString> rolesMade;     // catalogs
    std::set<QString> usersMade;     // catalogs
    std::set<QString> membersAdded;  // catalogs
    QStringList unknown;             // statements of no known form
    QStringList grantedToOthers;     // grants to anyone but the role
};

constexpr const char* kRole = "salesstats_user";

Script parse(const QString& text) {
    const QString role = QLatin1String(kRole);
    const QString login = QStringLiteral("$(LoginName)");
    const std::map<QString, QString> catalogs = {
        {QStringLiteral("[$(SystemCatalog)]"), QStringLiteral("system")},
        {QStringLiteral("[$(CompanyCatalog)]"), QStringLiteral("company")}};
    static const QRegularExpression use(QStringLiteral(R"(^USE (\S+)$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression makeRole(
        QStringLiteral(R"(^IF DATABASE_PRINCIPAL_ID\(N'([^']+)'\) IS NULL CREATE ROLE \[([^\]]+)\]$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression makeUser(
        QStringLiteral(
            R"(^IF DATABASE_PRINCIPAL_ID\(N'([^']+)'\) IS NULL CREATE USER \[([^\]]+)\] FOR LOGIN \[([^\]]+)\]$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression grant(
        QStringLiteral(
            R"(^GRANT ((?:SELECT|INSERT)(?:, (?:SELECT|INSERT))*) ON OBJECT::\[dbo\]\.\[(\w+)\] TO \[([^\]]+)\]$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression addMember(
        QStringLiteral(R"(^ALTER ROLE \[([^\]]+)\] ADD MEMBER \[([^\]]+)\]$)"),
        QRegularExpression::CaseInsensitiveOption);
    Script script;
    QString catalog;
    for (const QString& statement : statements(text)) {
        QRegularExpressionMatch m;
        if ((m = use.match(statement)).hasMatch() && catalogs.count(m.captured(1))) {
            catalog = catalogs.at(m.captured(1));
        } else if (catalog.isEmpty()) {
            script.unknown << QStringLiteral("before any USE: ") + statement;
        } else if ((m = makeRole.match(statement)).hasMatch() && m.captured(1) == role &&
                   m.captured(2) == role) {
            script.rolesMade.insert(catalog);
        } else if ((m = makeUser.match(statement)).hasMatch() && m.captured(1) == login &&
                   m.captured(2) == login && m.captured(3) == login) {
            script.usersMade.insert(catalog);
        } else if ((m = grant.match(statement)).hasMatch()) {
            if (m.captured(3) != role) script.grantedToOthers << statement;
            for (const QString& right : m.captured(1).split(QStringLiteral(", ")))
                script.grants[catalog][m.captured(2).toUpper()].insert(right.toUpper());
        } else if ((m = addMember.match(statement)).hasMatch() && m.captured(1) == role &&
                   m.captured(2) == login) {
            script.membersAdded.insert(catalog);
        } else {
            script.unknown << statement;
        }
    }
    return script;
}

QString roleScript() {
    QFile file(QStringLiteral(SALESSTATS_ROLE_SCRIPT));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(RoleScript, GrantsExactlyWhatTheProgramsStatementsUse) {
    const QString text = roleScript();
    ASSERT_FALSE(text.isEmpty()) << SALESSTATS_ROLE_SCRIPT;
    const Script script = parse(text);
    EXPECT_TRUE(script.unknown.isEmpty()) << script.unknown.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(script.grantedToOthers.isEmpty()) << script.grantedToOthers.join(u'\n').toStdString();
    EXPECT_EQ(script.grants, programUses());
    // The statements this test reads are the ones the program runs: the expected rights, written
    // out, keep the reading of them honest.
    const Rights expected = {
        {QStringLiteral("system"),
         {{QStringLiteral("FCMSDT"), {QStringLiteral("SELECT")}},
          {QStringLiteral("FCMSFL"), {QStringLiteral("SELECT")}}}},
        {QStringLiteral("company"),
         {{QStringLiteral("COPTC"), {QStringLiteral("SELECT")}},
          {QStringLiteral("CMSMV"), {QStringLiteral("SELECT")}},
          {QStringLiteral("FADMXX"), {QStringLiteral("SELECT"), QStringLiteral("INSERT")}},
          {QStringLiteral("FADMXY"), {QStringLiteral("SELECT"), QStringLiteral("INSERT")}}}},
    };
    EXPECT_EQ(programUses(), expected);
    const std::set<QString> both = {QStringLiteral("system"), QStringLiteral("company")};
    EXPECT_EQ(script.rolesMade, both);
    EXPECT_EQ(script.usersMade, both);
    EXPECT_EQ(script.membersAdded, both);
}

}  // namespace
