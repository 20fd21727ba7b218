// The command line's arguments parsed into a request, without running anything: what each
// combination asks for, and the usage errors. The program's runs are command_line_test's.

#include "cli/CommandLine.h"
#include "support/GTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// A request in a few words: its kind and the values it carries.
QString describe(const cli::Request& request) {
    const auto period = [](const cli::PeriodOptions& p) {
        QStringList parts;
        if (p.year) parts << QStringLiteral("year=") + *p.year;
        if (p.week) parts << QStringLiteral("week=%1").arg(*p.week);
        if (p.month) parts << QStringLiteral("month=%1").arg(*p.month);
        return parts.join(u' ');
    };
    const auto mail = [](cli::MailWhen when) {
        return when == cli::MailWhen::Always ? QStringLiteral("mail ")
               : when == cli::MailWhen::IfSet ? QStringLiteral("mail-if-set ")
                                              : QString();
    };
    if (const auto* r = std::get_if<cli::RunAllRequest>(&request))
        return (QStringLiteral("run-all ") + mail(r->mail) + period(r->period)).trimmed();
    if (const auto* r = std::get_if<cli::MailRequest>(&request))
        return (QStringLiteral("alone ") + mail(r->mail) + period(r->period)).trimmed();
    if (const auto* r = std::get_if<cli::SummaryRequest>(&request))
        return (QStringLiteral("summary to ") + QString::fromLatin1(r->output.toHex()) + u' ' +
                period(r->period))
            .trimmed();
    if (const auto* r = std::get_if<cli::TrendRequest>(&request)) {
        const char* measure = r->measure == report::TrendMeasure::Quantity ? "quantity"
                              : r->measure == report::TrendMeasure::Amount ? "amount"
                                                                           : "amount2";
        return (QStringLiteral("trend %1 %2 %3 to %4 ")
                    .arg(QLatin1String(measure))
                    .arg(r->count)
                    .arg(r->kind == calendar::PeriodKind::Week ? QStringLiteral("weeks")
                                                               : QStringLiteral("months"),
                         QString::fromLatin1(r->output.toHex())) +
                period(r->period))
            .trimmed();
    }
    if (const auto* r = std::get_if<cli::RoleScriptRequest>(&request))
        return QStringLiteral("role script %1|%2|%3").arg(r->names.systemCatalog, r->names.companyCatalog, r->names.loginName);
    if (const auto* r = std::get_if<cli::TargetsTemplateRequest>(&request))
        return QStringLiteral("targets template %1 to %2").arg(r->year, QString::fromLatin1(r->output.toHex()));
    if (const auto* r = std::get_if<cli::ImportTargetsRequest>(&request))
        return QStringLiteral("import targets %1%2")
            .arg(QString::fromLatin1(r->file.toHex()), r->dryRun ? QStringLiteral(" dry run") : QString());
    if (std::holds_alternative<cli::ServeRequest>(request)) return QStringLiteral("serve");
    if (std::holds_alternative<cli::HelpRequest>(request)) return QStringLiteral("help");
    if (std::holds_alternative<cli::VersionRequest>(request)) return QStringLiteral("version");
    return QStringLiteral("usage: ") + std::get<cli::UsageError>(request).problem;
}

TEST(CommandLineParse, EachCombinationAsksForOneThingOrSaysWhyNot) {
    struct Case {
        std::vector<QByteArray> arguments;  // after the program's name
        const char* request;
    } cases[] = {
        // clang-format off
        {{"--run-all"}, "run-all"},
        {{"--run-all", "--year", "2005", "--week", "3", "--month=2", "--again"}, "run-all year=2005 week=3 month=2"},
        {{"--summary", "--output", "x.csv"}, "summary to 782e637376"},
        {{"--summary", "--output=\xff.xlsx", "--year", "2024"}, "summary to ff2e786c7378 year=2024"},
        {{"--trend", "--output", "-"}, "trend amount 13 weeks to 2d"},
        {{"--trend", "--output", "-", "--months", "6", "--measure", "quantity"}, "trend quantity 6 months to 2d"},
        {{"--trend", "--measure=amount2", "--weeks", "106", "--output", "t.csv"}, "trend amount2 106 weeks to 742e637376"},
        {{"--serve"}, "serve"},
        {{"--serve", "--year", "2005"}, "usage: --serve goes alone: the site's settings are in section [Web] of the settings file."},
        {{"--run-all", "--serve"}, "usage: --serve goes alone: the site's settings are in section [Web] of the settings file."},
        {{"--help"}, "help"},
        {{"--version"}, "version"},
        {{}, "usage: The options need --run-all, --summary, --trend, --mail, --role-script, --targets-template or --import-targets, one of them (--mail may follow --run-all)."},
        {{"--run-all", "--summary", "--output", "x.csv"}, "usage: The options need --run-all, --summary, --trend, --mail, --role-script, --targets-template or --import-targets, one of them (--mail may follow --run-all)."},
        {{"--mail", "--week", "3"}, "alone mail week=3"},
        {{"--run-all", "--mail"}, "run-all mail"},
        {{"--run-all", "--mail-if-set", "--year", "2005"}, "run-all mail-if-set year=2005"},
        {{"--mail-if-set"}, "alone mail-if-set"},
        {{"--mail", "--mail-if-set"}, "usage: --mail and --mail-if-set do not go together."},
        {{"--mail", "--summary", "--output", "x.csv"}, "usage: The options need --run-all, --summary, --trend, --mail, --role-script, --targets-template or --import-targets, one of them (--mail may follow --run-all)."},
        {{"--mail", "--output", "x.csv"}, "usage: --summary and --output go together."},
        {{"--summary"}, "usage: --summary and --output go together."},
        {{"--trend"}, "usage: --trend and --output go together."},
        {{"--summary", "--output", "x.csv", "--again"}, "usage: --again goes with --run-all."},
        {{"--run-all", "--weeks", "3"}, "usage: --weeks goes with --trend."},
        {{"--trend", "--output", "-", "--weeks", "3", "--months", "2"},
         "usage: --weeks and --months do not go together: the trend runs over one or the other."},
        {{"--trend", "--output", "-", "--measure", "pieces"}, "usage: --measure takes quantity, amount or amount2, not \"pieces\"."},
        {{"--trend", "--output", "-", "--weeks", "107"}, "usage: --weeks takes a number from 1 to 106."},
        {{"--trend", "--output", "-", "--months", "0"}, "usage: --months takes a number from 1 to 24."},
        {{"--run-all", "--week", "54"}, "usage: --week takes a week from 1 to 53."},
        {{"--run-all", "--month", "13"}, "usage: --month takes a month from 1 to 12."},
        // Numbers are digits alone: no blank, no sign, nothing after.
        {{"--run-all", "--month", " 5"}, "usage: --month takes a month from 1 to 12."},
        {{"--run-all", "--month", "+5"}, "usage: --month takes a month from 1 to 12."},
        {{"--run-all", "--month", "5 "}, "usage: --month takes a month from 1 to 12."},
        {{"--run-all", "--month", "05"}, "run-all month=5"},
        {{"--run-all", "--week", "+1"}, "usage: --week takes a week from 1 to 53."},
        {{"--run-all", "--week", "99999999999999999999"}, "usage: --week takes a week from 1 to 53."},
        {{"--trend", "--output", "-", "--weeks", " 3"}, "usage: --weeks takes a number from 1 to 106."},
        {{"--trend", "--output", "-", "--months", "\xef\xbc\x93"}, "usage: --months takes a number from 1 to 24."},
        {{"--run-all", "--year", "02005"},
         "usage: --year takes a year from 1 to 9999, written in digits without a sign or leading zero, not \"02005\"."},
        {{"--run-all", "--year", "-1"},
         "usage: --year takes a year from 1 to 9999, written in digits without a sign or leading zero, not \"-1\"."},
        {{"--run-all", "now"}, "usage: Unexpected argument: now"},
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01", "--login", "ERP\\o'neil"},
         "role script ERPSYS|C01|ERP\\o'neil"},
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01"}, "usage: --role-script needs --login."},
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01", "--login", "$(x)"},
         "usage: The --login holds \"$(\", which sqlcmd reads as one of its variables."},
        // A login is taken byte for byte: a byte-order mark is not dropped but refused, as is any
        // other character that hides or turns text; an ordinary name comes through unchanged.
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01", "--login", "\xEF\xBB\xBFsa"},
         "usage: The --login holds a control, invisible or bidirectional character (\\u{FEFF})."},
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01", "--login", "sa\xE2\x80\x8B"},
         "usage: The --login holds a control, invisible or bidirectional character (\\u{200B})."},
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01", "--login", "s\xC2\x85" "a"},
         "usage: The --login holds a control, invisible or bidirectional character (\\u{0085})."},
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01", "--login", "s\xE2\x80\xA8" "a"},
         "usage: The --login holds a control, invisible or bidirectional character (\\u{2028})."},
        {{"--role-script", "--system-catalog", "ERP\xE2\x80\xAESYS", "--company-catalog", "C01", "--login", "sa"},
         "usage: The --system-catalog holds a control, invisible or bidirectional character (\\u{202E})."},
        {{"--role-script", "--system-catalog", "ERPSYS", "--company-catalog", "C01", "--login", "ERP\\王小明 "},
         "role script ERPSYS|C01|ERP\\王小明 "},
        {{"--role-script", "--system-catalog", "S", "--company-catalog", "C", "--login", "L", "--year", "2005"},
         "usage: --year does not go with --role-script."},
        {{"--run-all", "--login", "L"}, "usage: --login goes with --role-script."},
        {{"--run-al"}, "usage: Unknown option 'run-al'."},
        {{"--targets-template", "--year", "2026", "--output", "t.xlsx"}, "targets template 2026 to 742e786c7378"},
        {{"--targets-template", "--output=-", "--year=2026"}, "targets template 2026 to 2d"},
        {{"--targets-template", "--output", "t.xlsx"}, "usage: --targets-template needs --year and --output."},
        {{"--targets-template", "--year", "2026", "--output", "t.csv", "--month", "3"}, "usage: --month does not go with --targets-template."},
        {{"--targets-template", "--year", "02026", "--output", "t.csv"},
         "usage: --year takes a year from 1 to 9999, written in digits without a sign or leading zero, not \"02026\"."},
        {{"--import-targets", "t.csv"}, "import targets 742e637376"},
        {{"--import-targets=\xff.XLSX", "--dry-run"}, "import targets ff2e584c5358 dry run"},
        {{"--import-targets", "t.txt"}, "usage: --import-targets reads a .xlsx or a .csv file, not t.txt"},
        {{"--import-targets", "t.csv", "--year", "2026"}, "usage: --year does not go with --import-targets."},
        {{"--import-targets", "t.csv", "--summary", "--output", "x.csv"}, "usage: The options need --run-all, --summary, --trend, --mail, --role-script, --targets-template or --import-targets, one of them (--mail may follow --run-all)."},
        {{"--run-all", "--dry-run"}, "usage: --dry-run goes with --import-targets."},
        // clang-format on
    };
    for (const Case& c : cases) {
        std::vector<QByteArray> arguments{"salesstats"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        QStringList shown;
        for (const QByteArray& a : c.arguments) shown << QString::fromLocal8Bit(a);
        SCOPED_TRACE(shown.join(u' ').toStdString());
        EXPECT_EQ(describe(cli::parseArguments(arguments)), QString::fromUtf8(c.request));
    }
}

// The usage lines stand first in --help and in the words for a start without a display.
TEST(CommandLineParse, OneUsageText) {
    EXPECT_TRUE(cli::helpText().startsWith(cli::usageText()));
    EXPECT_TRUE(cli::usageText().contains(QStringLiteral("salesstats --trend")));
    EXPECT_TRUE(cli::helpText().contains(QStringLiteral("--measure")));
}

}  // namespace
