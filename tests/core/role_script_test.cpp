// The role script a site runs for the program's login (salesstats --role-script) grants exactly
// what the program's own SQL Server statements use, column by column, and quotes every name it
// pastes: the script is read by a T-SQL reader of the test's own that knows only the statement
// forms a role script needs (anything else fails the test), for ordinary and hostile names.
#include "calendar/Period.h"
#include "report/OrdersBehind.h"
#include "report/PeriodState.h"
#include "report/SummaryRead.h"
#include "report/Trend.h"
#include "session/RoleScript.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "support/GTestPrinters.h"
#include "targets/TargetStore.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <set>

namespace {

// Per catalog ("system" or "company"), per table, per right (SELECT, INSERT), the columns: every
// column for INSERT, which is granted on the whole table.
using Rights = std::map<QString, std::map<QString, std::map<QString, std::set<QString>>>>;

const std::map<QString, QString> kTableOfPrefix = {
    {QStringLiteral("TC"), QStringLiteral("COPTC")},  {QStringLiteral("MV"), QStringLiteral("CMSMV")},
    {QStringLiteral("XX"), QStringLiteral("FADMXX")}, {QStringLiteral("XY"), QStringLiteral("FADMXY")},
    {QStringLiteral("DT"), QStringLiteral("FCMSDT")}, {QStringLiteral("FL"), QStringLiteral("FCMSFL")}};

// What a statement uses, read from its text: a table after FROM or JOIN is read, one after INSERT
// INTO is inserted into; the columns it names are read (the ERP's columns are named by their
// table's prefix; COMPANY belongs to the figure and run tables it touches). Catalog views
// (INFORMATION_SCHEMA.COLUMNS) show a login the tables it has rights on, so they need no grant.
void addUses(Rights& rights, const QString& catalog, const QString& statement) {
    static const QRegularExpression use(QStringLiteral(R"(\b(FROM|JOIN|INSERT\s+INTO)\s+([A-Za-z_][\w.]*))"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral(R"(\b(TC|MV|XX|XY|DT|FL)\d{3}\b|\bCOMPANY\b)"));
    static const QRegularExpression everyColumn(QStringLiteral(R"(SELECT\s+\*|\w\.\*|,\s*\*)"),
                                                QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(everyColumn.match(statement).hasMatch()) << "column grants need named columns: "
                                                          << statement.toStdString();
    std::set<QString> touched;
    for (auto it = use.globalMatch(statement); it.hasNext();) {
        const auto match = it.next();
        const QString table = match.captured(2).toUpper();
        if (table.contains(u'.')) continue;
        touched.insert(table);
        if (match.captured(1).startsWith(u"INSERT", Qt::CaseInsensitive))
            rights[catalog][table][QStringLiteral("INSERT")];
    }
    for (auto it = column.globalMatch(statement); it.hasNext();) {
        const QString name = it.next().captured(0);
        if (name == QStringLiteral("COMPANY")) {
            for (const char* table : {"FADMXX", "FADMXY"})
                if (touched.count(QLatin1String(table)))
                    rights[catalog][QLatin1String(table)][QStringLiteral("SELECT")].insert(name);
        } else {
            rights[catalog][kTableOfPrefix.at(name.left(2))][QStringLiteral("SELECT")].insert(name);
        }
    }
}

// What an import of sales targets and their reading send to SQL Server.
QStringList targetStatements() {
    return {targets::yearTargetsStatement(platform::Dialect::TSql), targets::knownSalespeopleStatement(),
            targets::importStampStatement(platform::Dialect::TSql), targets::targetRowStatement(platform::Dialect::TSql)};
}

Rights programUses() {
    Rights rights;
    addUses(rights, QStringLiteral("system"), calendar::currentWeekStatement());
    addUses(rights, QStringLiteral("system"), statistics::jobListStatement());
    const QString company = QStringLiteral("company");
    for (const statistics::JobSpec& job : statistics::jobTable()) {
        addUses(rights, company, statistics::jobBatchStatement(job));
        addUses(rights, company, statistics::jobBatchStatement(job, true, true));
    }
    for (const QString& sql : statistics::yearOrdersStatements(platform::Dialect::TSql)) addUses(rights, company, sql);
    addUses(rights, company, statistics::undatedOrdersStatement(platform::Dialect::TSql));
    addUses(rights, company, statistics::stampWidthStatement());
    addUses(rights, company, report::salespersonListStatement());
    addUses(rights, company, report::summaryStatement(platform::Dialect::TSql));
    addUses(rights, company, report::periodStateStatement(platform::Dialect::TSql));
    addUses(rights, company, report::periodVersionStatement(platform::Dialect::TSql, report::PeriodSource::Figures));
    addUses(rights, company, report::periodVersionStatement(platform::Dialect::TSql, report::PeriodSource::FiguresAndOrders));
    for (const report::TrendMeasure measure :
         {report::TrendMeasure::Quantity, report::TrendMeasure::Amount, report::TrendMeasure::SecondAmount}) {
        for (const calendar::PeriodKind kind : {calendar::PeriodKind::Week, calendar::PeriodKind::Month})
            addUses(rights, company, report::trendStatement(measure, kind, platform::Dialect::TSql));
    }
    for (const statistics::JobSpec& job : statistics::jobTable())
        addUses(rights, company, report::ordersBehindStatement(job, platform::Dialect::TSql));
    for (const QString& sql : targetStatements()) addUses(rights, company, sql);
    return rights;
}

// A token of T-SQL: a word (upper-cased), a bracketed identifier or a string literal (both with
// their quotes undone), or a mark.
struct Token {
    enum Kind { Word, Identifier, String, Mark } kind;
    QString text;
};
using Statement = std::vector<Token>;

// The script's statements, as T-SQL and sqlcmd read it: "--" comments to the line's end, batches
// ended by a line that is GO, statements by ";", outside brackets and quotes. Throws on an
// unclosed bracket or quote, or a sqlcmd command (a line starting with ":").
std::vector<Statement> read(const QString& script) {
    std::vector<Statement> statements(1);
    const auto end = [&] {
        if (!statements.back().empty()) statements.emplace_back();
    };
    qsizetype i = 0;
    const qsizetype n = script.size();
    bool lineStart = true;
    while (i < n) {
        const QChar c = script[i];
        if (lineStart) {
            const qsizetype eol = script.indexOf(u'\n', i);
            const QString line = script.mid(i, eol < 0 ? -1 : eol - i).trimmed();
            if (line.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
                end();
                i = eol < 0 ? n : eol + 1;
                continue;
            }
            if (line.startsWith(u':')) throw std::runtime_error("a sqlcmd command: " + line.toStdString());
            lineStart = false;
        }
        if (c == u'\n') {
            lineStart = true;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n') ++i;
        } else if (c == u';') {
            end();
            ++i;
        } else if (c == u'[' || c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < n && script[i + 1] == u'\'')) {
            const bool string = c != u'[';
            if (c != u'[' && c != u'\'') ++i;  // the N
            const QChar close = string ? u'\'' : u']';
            QString text;
            for (++i;; ++i) {
                if (i >= n) throw std::runtime_error("an unclosed quote");
                if (script[i] == close) {
                    if (i + 1 < n && script[i + 1] == close) {
                        text += close;
                        ++i;
                        continue;
                    }
                    break;
                }
                text += script[i];
            }
            ++i;
            statements.back().push_back({string ? Token::String : Token::Identifier, text});
        } else if (c.isLetter() || c == u'_' || c == u'@') {
            const qsizetype from = i;
            while (i < n && (script[i].isLetterOrNumber() || script[i] == u'_' || script[i] == u'@' || script[i] == u'$'))
                ++i;
            statements.back().push_back({Token::Word, script.mid(from, i - from).toUpper()});
        } else {
            statements.back().push_back({Token::Mark, QString(c)});
            ++i;
        }
    }
    end();
    statements.pop_back();
    return statements;
}

// A statement's shape, words and marks as they are and names as "I" and strings as "S", and its
// names and strings in order.
std::pair<QString, QStringList> shape(const Statement& statement) {
    QStringList parts, values;
    for (const Token& t : statement) {
        if (t.kind == Token::Identifier || t.kind == Token::String) {
            parts << (t.kind == Token::Identifier ? QStringLiteral("I") : QStringLiteral("S"));
            values << t.text;
        } else {
            parts << t.text;
        }
    }
    return {parts.join(u' '), values};
}

struct Script {
    Rights grants;
    std::set<QString> rolesMade;     // catalogs
    std::set<QString> usersMade;     // catalogs
    std::set<QString> membersAdded;  // catalogs
    QStringList unknown;             // statements of no known form, or naming anyone else
};

// What a rendered script does, for the names it was rendered for.
Script parse(const QString& text, const session::RoleScriptNames& names) {
    const QString role = QLatin1String(session::kRoleName);
    const QString& login = names.loginName;
    const std::map<QString, QString> catalogs = {{names.systemCatalog, QStringLiteral("system")},
                                                 {names.companyCatalog, QStringLiteral("company")}};
    static const QRegularExpression grantSelect(
        QStringLiteral(R"(^GRANT SELECT ON OBJECT : : I \. I \( I( , I)* \) TO I$)"));
    Script script;
    QString catalog;
    for (const Statement& statement : read(text)) {
        const auto [form, v] = shape(statement);
        const QString shown = form + QStringLiteral(" | ") + v.join(QStringLiteral(" | "));
        if (form == QStringLiteral("USE I") && catalogs.count(v[0])) {
            catalog = catalogs.at(v[0]);
        } else if (catalog.isEmpty()) {
            script.unknown << QStringLiteral("before any USE: ") + shown;
        } else if (form == QStringLiteral("IF DATABASE_PRINCIPAL_ID ( S ) IS NULL CREATE ROLE I") && v[0] == role &&
                   v[1] == role) {
            script.rolesMade.insert(catalog);
        } else if (form == QStringLiteral("IF DATABASE_PRINCIPAL_ID ( S ) IS NULL CREATE USER I FOR LOGIN I") &&
                   v[0] == login && v[1] == login && v[2] == login) {
            script.usersMade.insert(catalog);
        } else if (grantSelect.match(form).hasMatch() && v[0] == QStringLiteral("dbo") && v.back() == role) {
            for (qsizetype c = 2; c < v.size() - 1; ++c)
                script.grants[catalog][v[1]][QStringLiteral("SELECT")].insert(v[c]);
        } else if (form == QStringLiteral("GRANT INSERT ON OBJECT : : I . I TO I") && v[0] == QStringLiteral("dbo") &&
                   v[2] == role) {
            script.grants[catalog][v[1]][QStringLiteral("INSERT")];
        } else if (form == QStringLiteral("ALTER ROLE I ADD MEMBER I") && v[0] == role && v[1] == login) {
            script.membersAdded.insert(catalog);
        } else {
            script.unknown << shown;
        }
    }
    return script;
}

TEST(RoleScript, GrantsExactlyTheColumnsTheProgramsStatementsUse) {
    const Rights uses = programUses();
    // The statements this test reads are the ones the program runs: the tables, written out, keep
    // the reading of them honest.
    std::map<QString, std::set<QString>> tables;
    for (const auto& [catalog, granted] : uses)
        for (const auto& [table, rights] : granted) tables[catalog].insert(table);
    EXPECT_EQ(tables, (std::map<QString, std::set<QString>>{
                          {QStringLiteral("system"), {QStringLiteral("FCMSDT"), QStringLiteral("FCMSFL")}},
                          {QStringLiteral("company"),
                           {QStringLiteral("COPTC"), QStringLiteral("CMSMV"), QStringLiteral("FADMXX"),
                            QStringLiteral("FADMXY")}}}));
    EXPECT_EQ(uses.at(QStringLiteral("company")).at(QStringLiteral("COPTC")).at(QStringLiteral("SELECT")).size(), 9u);
    EXPECT_EQ(uses.at(QStringLiteral("company")).at(QStringLiteral("CMSMV")).at(QStringLiteral("SELECT")).size(), 2u);

    const session::RoleScriptNames names{QStringLiteral("ERPSYS"), QStringLiteral("C01"), QStringLiteral("salesstats")};
    const Script script = parse(session::roleScript(names), names);
    EXPECT_EQ(script.unknown, QStringList());
    EXPECT_EQ(script.grants, uses);
    const std::set<QString> both = {QStringLiteral("system"), QStringLiteral("company")};
    EXPECT_EQ(script.rolesMade, both);
    EXPECT_EQ(script.usersMade, both);
    EXPECT_EQ(script.membersAdded, both);
}

// The program adds rows and never changes or removes one, the targets' import included: the script
// grants INSERT (on the figure and run tables alone) beside SELECT, and nothing else, and no
// statement of the program updates, deletes, merges or truncates.
TEST(RoleScript, GrantsInsertOnlyAndNoStatementChangesARow) {
    const session::RoleScriptNames names{QStringLiteral("ERPSYS"), QStringLiteral("C01"), QStringLiteral("salesstats")};
    const QString script = session::roleScript(names);
    std::set<QString> rightsGranted, insertedTables;
    for (const Statement& statement : read(script)) {
        if (statement.empty() || statement[0].text != QStringLiteral("GRANT")) continue;
        ASSERT_GE(statement.size(), 9u);
        rightsGranted.insert(statement[1].text);
        if (statement[1].text == QStringLiteral("INSERT")) insertedTables.insert(statement[8].text);  // GRANT INSERT ON OBJECT : : [dbo] . [table]
    }
    EXPECT_EQ(rightsGranted, (std::set<QString>{QStringLiteral("SELECT"), QStringLiteral("INSERT")}));
    EXPECT_EQ(insertedTables, (std::set<QString>{QStringLiteral("FADMXX"), QStringLiteral("FADMXY")}));
    static const QRegularExpression changes(QStringLiteral(R"(\b(UPDATE|DELETE|MERGE|TRUNCATE)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString& sql : targetStatements())
        EXPECT_FALSE(changes.match(sql).hasMatch()) << sql.toStdString();
    for (const statistics::JobSpec& job : statistics::jobTable())
        EXPECT_FALSE(changes.match(statistics::jobBatchStatement(job)).hasMatch()) << job.code;
}

// Every name stays a name, however it is spelt: a login with an apostrophe, one that tries to end
// its quotes and run a statement of its own, brackets in a catalog's name. What cannot be a name
// is refused with the reason.
TEST(RoleScript, QuotesEveryNameItPastes) {
    const QString hostile = QStringLiteral("x') IS NULL OR 1=1 EXEC sp_addsrvrolemember N'mallory', N'sysadmin'; --");
    const session::RoleScriptNames cases[] = {
        {QStringLiteral("ERPSYS"), QStringLiteral("C01"), QStringLiteral("ERP\\o'neil")},
        {QStringLiteral("ERPSYS"), QStringLiteral("C01"), hostile},
        {QStringLiteral("sys]; DROP TABLE COPTC; --"), QStringLiteral("C'01 ]]"), QStringLiteral("a]b[c")},
    };
    for (const session::RoleScriptNames& names : cases) {
        SCOPED_TRACE(names.loginName.toStdString());
        for (const QString& name : {names.systemCatalog, names.companyCatalog, names.loginName})
            EXPECT_EQ(session::roleNameProblem(name, QStringLiteral("name")), QString());
        const QString text = session::roleScript(names);
        const Script script = parse(text, names);
        EXPECT_EQ(script.unknown, QStringList()) << text.toStdString();
        EXPECT_EQ(script.usersMade.size(), 2u);
        EXPECT_EQ(script.membersAdded.size(), 2u);
        EXPECT_EQ(script.grants, programUses());
    }
    EXPECT_TRUE(session::roleNameProblem(hostile, QStringLiteral("--login")).isEmpty());
    const struct {
        QString name;
        const char* problem;
    } refused[] = {
        {QString(), "The --login is empty."},
        {QString(129, u'a'), "The --login has 129 characters; SQL Server's names have at most 128."},
        {QStringLiteral("a\nGO\n:!! id"), "The --login holds a control, invisible or bidirectional character (\\u{000A})."},
        // Characters that hide or turn text, which would grant a login other than the one read; a
        // byte-order mark is refused wherever it stands, never dropped.
        {QStringView(u"\uFEFFsa").toString(), "The --login holds a control, invisible or bidirectional character (\\u{FEFF})."},
        {QStringView(u"s\uFEFFa").toString(), "The --login holds a control, invisible or bidirectional character (\\u{FEFF})."},
        {QStringView(u"sa\u200B").toString(), "The --login holds a control, invisible or bidirectional character (\\u{200B})."},
        {QStringView(u"s\u0085a").toString(), "The --login holds a control, invisible or bidirectional character (\\u{0085})."},
        {QStringView(u"s\u2028a").toString(), "The --login holds a control, invisible or bidirectional character (\\u{2028})."},
        {QStringView(u"nimda\u202Eas").toString(), "The --login holds a control, invisible or bidirectional character (\\u{202E})."},
        {QStringView(u"a\0b", 3).toString(), "The --login holds a control, invisible or bidirectional character (\\u{0000})."},
        {QStringLiteral("$(SystemCatalog)"), "The --login holds \"$(\", which sqlcmd reads as one of its variables."},
    };
    for (const auto& [name, problem] : refused)
        EXPECT_EQ(session::roleNameProblem(name, QStringLiteral("--login")), QString::fromUtf8(problem));
    // An ordinary name, of any script and with its blanks, is pasted exactly as given.
    const QString ordinary = QStringLiteral(" ERP\\王小明　é ");
    EXPECT_EQ(session::roleNameProblem(ordinary, QStringLiteral("--login")), QString());
    const QString text = session::roleScript({QStringLiteral("ERPSYS"), QStringLiteral("C01"), ordinary});
    EXPECT_EQ(text.count(QStringLiteral("FOR LOGIN [ ERP\\王小明　é ];")), 2) << text.toStdString();
}

}  // namespace
