// The sales summary grid, filled by the window's report button on real embedded databases.

#include "base/Exception.h"
#include "base/Text.h"
#include "db/Backend.h"
#include "gui/SummaryActions.h"
#include "report/PeriodState.h"
#include "support/GTestPrinters.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const QStringList kHeaderRow{"業務代號", "業務名稱", "週數量", "週金額",  "月數量",
                             "月金額",   "年數量",   "年金額", "年目標值"};
const QString kNoData = QStringLiteral("warning|Warning|查無此資料");

// One FADMXX row; a null value is a Null figure.
struct Figure {
    const char* company;
    const char* kind;  // XX000
    const char* job;   // XX001
    const char* year;  // XX002
    int period;        // XX003
    const char* value;
    const char* code;  // XX005
};

QString row(const platform::GridCellsModel& grid, int r) {
    QStringList cells;
    for (int c = 0; c < grid.gridColumnCount(); ++c) cells << grid.cell(c, r);
    return cells.join(u'|');
}

// The salesperson rows as "cell|cell|...", sorted: the server returns them in no fixed order.
QStringList salespersonRows(const platform::GridCellsModel& grid) {
    QStringList rows;
    for (int r = 1; r < grid.gridRowCount(); ++r) rows << row(grid, r);
    rows.sort();
    return rows;
}

// Every cell that holds text from the row count up to row `last`.
QStringList textBeyondRowCount(const platform::GridCellsModel& grid, int last) {
    QStringList found;
    for (int r = grid.gridRowCount(); r <= last; ++r) {
        for (int c = 0; c < grid.gridColumnCount(); ++c) {
            if (!grid.cell(c, r).isEmpty())
                found << QStringLiteral("(%1,%2)=%3").arg(c).arg(r).arg(grid.cell(c, r));
        }
    }
    return found;
}

// The window on its own databases: start-up finds the login's company C01 and today's week, so
// it shows nothing.
class Session : public WindowOnDatabases {
  public:
    Session() {
        addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
        start(QDate(2005, 6, 15));
        if (!dialogs.shown.isEmpty() || form->companyCode() != QStringLiteral("C01"))
            throw std::runtime_error("start-up failed");
        form->show();
    }

    void add(std::initializer_list<Figure> figures) const {
        for (const Figure& f : figures) {
            dbs.exec(
                dbs.companyPath(),
                QStringLiteral("INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, '')"),
                {QString::fromUtf8(f.company), QString::fromUtf8(f.kind), QString::fromUtf8(f.job),
                 QString::fromUtf8(f.year), f.period,
                 f.value ? QVariant(QString::fromUtf8(f.value)) : QVariant(), QString::fromUtf8(f.code)});
        }
    }
    void addStaff(const char* code, const char* name) const {
        dbs.exec(dbs.companyPath(), QStringLiteral("INSERT INTO CMSMV VALUES (?, ?)"),
                 {QString::fromUtf8(code), QString::fromUtf8(name)});
    }
    // Salespeople P00001, P00002, ... with one week quantity each, their number.
    void addSalespeople(int count) const {
        dbs.exec(
            dbs.companyPath(),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                           " INSERT INTO FADMXX SELECT 'C01', '1', 'W101', '2005', 3, i, printf('P%05d', i),"
                           " '' FROM n"),
            {count});
    }
    void sql(const char* statement) const { WindowOnDatabases::sql(QString::fromUtf8(statement)); }

    // Sets the year, week and month boxes and presses the report button.
    void fill(const char* year, int week = 3, int month = 2) {
        controls->yearBox->setText(QString::fromUtf8(year));
        controls->weekBox->setText(QString::number(week));
        controls->monthBox->setText(QString::number(month));
        press(controls->reportButton);
    }

    const platform::GridCellsModel& grid() { return controls->summaryGrid->cells(); }
    // The run records the batch stored.
    size_t count() const {
        return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT * FROM FADMXY")).size();
    }
};

// Year 2005 is period 94 of the Republic of China calendar; the fills ask for week 3 and month 2.
TEST(Report, FillShowsEachSalespersonsFiguresForTheChosenPeriods) {
    Session s;
    // S01 holds every figure, and rows that must not show: another week, month, year, kind, job or
    // company, the month as week, the week as month and the year itself as period.
    s.add({{"C01", "1", "W101", "2005", 3, "12", "S01"},
           {"C01", "1", "W102", "2005", 3, "1234.50", "S01"},
           {"C01", "1", "M101", "2005", 2, "40", "S01"},
           {"C01", "1", "M102", "2005", 2, "0.05", "S01"},
           {"C01", "1", "Y101", "2005", 94, "10.000000", "S01"},
           {"C01", "1", "Y102", "2005", 94, "-3.5", "S01"},
           {"C01", "3", "Y101", "2005", 94, "500", "S01"},
           {"C01", "1", "W101", "2005", 4, "71", "S01"},
           {"C01", "1", "W101", "2005", 2, "72", "S01"},
           {"C01", "1", "M101", "2005", 3, "73", "S01"},
           {"C01", "1", "Y101", "2004", 93, "74", "S01"},
           {"C01", "1", "Y101", "2005", 2005, "75", "S01"},
           {"C01", "2", "W101", "2005", 3, "76", "S01"},
           {"C01", "1", "W103", "2005", 3, "77", "S01"},
           {"C02", "1", "W101", "2005", 3, "78", "S01"},
           {"C01", "3", "Y102", "2005", 94, "79", "S01"}});
    s.addStaff("S01", "王小明");
    // S02: no staff row; a week run with a Null amount; no month run.
    s.add({{"C01", "1", "W101", "2005", 3, "5", "S02"},
           {"C01", "1", "W102", "2005", 3, nullptr, "S02"},
           {"C01", "1", "Y101", "2005", 94, "7", "S02"}});
    // S03: two staff names.
    s.add({{"C01", "1", "Y101", "2005", 94, "3", "S03"}, {"C01", "1", "Y102", "2005", 94, "4", "S03"}});
    s.addStaff("S03", "甲");
    s.addStaff("S03", "乙");
    // S04: targets only, this year's and last year's.
    s.add({{"C01", "3", "Y101", "2005", 94, "700", "S04"}, {"C01", "3", "Y101", "2004", 93, "600", "S04"}});
    s.addStaff("S04", "目標");
    // S05: rows of another company only.
    s.add({{"C02", "1", "W101", "2005", 3, "9", "S05"}, {"C02", "3", "Y101", "2005", 94, "9", "S05"}});
    s.addStaff("S05", "外");
    // Codes with blanks: trailing ones match the trimmed lookup, a leading one does not.
    s.add({{"C01", "1", "W101", "2005", 3, "8", "S06  "}, {"C01", "1", "W101", "2005", 3, "6", " S07"}});
    s.addStaff("S06", "尾");

    const struct {
        QLocale locale;
        QStringList rows;  // sorted
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {" S07||||||||", "S01|王小明|12|1234.5|40|0.05|10|-3.5|500", "S02||5||||7||", "S03|乙|||||3|4|",
          "S03|甲|||||3|4|", "S04|目標|||||||700", "S05|外|||||||", "S06  |尾|8||||||"}},
        {QLocale(QLocale::German, QLocale::Germany),
         {" S07||||||||", "S01|王小明|12|1234,5|40|0,05|10|-3,5|500", "S02||5||||7||", "S03|乙|||||3|4|",
          "S03|甲|||||3|4|", "S04|目標|||||||700", "S05|外|||||||", "S06  |尾|8||||||"}},
    };
    const QLocale original;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        s.fill("2005");
        QLocale::setDefault(original);
        EXPECT_EQ(s.dialogs.shown, QStringList());
        EXPECT_EQ(s.grid().gridRowCount(), 9);
        EXPECT_EQ(row(s.grid(), 0), kHeaderRow.join(u'|'));
        EXPECT_EQ(salespersonRows(s.grid()), c.rows);
        EXPECT_EQ(textBeyondRowCount(s.grid(), 20), QStringList());
        EXPECT_TRUE(s.form->maximized());
    }
}

TEST(Report, NoSalespersonGivesTheWarningAndOneEmptyRow) {
    for (const bool earlierFill : {false, true}) {
        SCOPED_TRACE(earlierFill ? "after a fill" : "first fill");
        Session s;
        if (earlierFill) {
            s.addSalespeople(5);
            s.fill("2005");
            ASSERT_EQ(s.grid().gridRowCount(), 6);
            s.sql("DELETE FROM FADMXX");
        }
        const QSize size = s.form->size();
        s.fill("2005");
        EXPECT_EQ(s.dialogs.shown, QStringList{kNoData});
        EXPECT_EQ(s.grid().gridRowCount(), 2);
        EXPECT_EQ(row(s.grid(), 0), earlierFill ? kHeaderRow.join(u'|') : QStringLiteral("||||||||"));
        EXPECT_EQ(row(s.grid(), 1), QStringLiteral("||||||||"));
        EXPECT_EQ(textBeyondRowCount(s.grid(), 10), QStringList());
        EXPECT_EQ(s.form->maximized(), earlierFill);
        EXPECT_EQ(s.form->size(), size);
    }
}

TEST(Report, RefillShowsNothingOfTheEarlierFill) {
    Session s;
    s.addSalespeople(12);
    s.add({{"C01", "1", "M101", "2005", 2, "4", "P00003"}});
    s.fill("2005");
    ASSERT_EQ(s.grid().gridRowCount(), 13);
    ASSERT_TRUE(salespersonRows(s.grid()).contains(QStringLiteral("P00003||3||4||||")));

    s.sql("DELETE FROM FADMXX WHERE XX005 NOT IN ('P00003', 'P00011')");
    s.sql("UPDATE FADMXX SET XX003 = 4 WHERE XX005 = 'P00011'");
    s.fill("2005");
    EXPECT_EQ(s.dialogs.shown, QStringList());
    EXPECT_EQ(s.grid().gridRowCount(), 3);
    EXPECT_EQ(salespersonRows(s.grid()), (QStringList{"P00003||3||4||||", "P00011||||||||"}));
    EXPECT_EQ(textBeyondRowCount(s.grid(), 20), QStringList());
}

TEST(Report, YearTextThatIsNoNumberFailsAtTheFirstYearLookup) {
    Session s;
    // Week and month figures are looked up with the year text as it stands.
    s.add({{"C01", "1", "W101", "2OO5", 3, "1", "S01"},
           {"C01", "1", "W102", "2OO5", 3, "2", "S01"},
           {"C01", "1", "M101", "2OO5", 2, "3", "S01"},
           {"C01", "1", "M102", "2OO5", 2, "4", "S01"},
           {"C01", "1", "Y101", "2005", 94, "5", "S01"},
           {"C01", "1", "Y102", "2005", 94, "6", "S01"},
           {"C01", "3", "Y101", "2005", 94, "7", "S01"}});
    s.addStaff("S01", "王");

    s.fill("2OO5");
    EXPECT_EQ(s.dialogs.shown, QStringList{"failure||'2OO5' is not a valid integer value"});
    EXPECT_EQ(s.grid().gridRowCount(), 2);
    EXPECT_EQ(row(s.grid(), 0), QStringLiteral("||||||||"));
    EXPECT_EQ(row(s.grid(), 1), QStringLiteral("S01|王|1|2|3|4|||"));
    EXPECT_FALSE(s.form->maximized());

    s.dialogs.shown.clear();
    s.fill("2005");
    EXPECT_EQ(s.dialogs.shown, QStringList());
    EXPECT_EQ(s.grid().gridRowCount(), 2);
    EXPECT_EQ(row(s.grid(), 0), kHeaderRow.join(u'|'));
    EXPECT_EQ(row(s.grid(), 1), QStringLiteral("S01|王|||||5|6|7"));
}

// The view rows (grid row less one) that the signals of a spy name beyond view row 0, as "first-last";
// `first` and `last` are the signal's arguments that hold them, as numbers or as model indexes.
// The view hears of a fill twice, not cell by cell or row by row: once when the rows are emptied
// as it starts, once when the summary arrives.
TEST(Report, FillSignalsTheViewOncePerStepNotPerRow) {
    Session s;
    s.addSalespeople(40);
    const platform::GridCellsModel& grid = s.grid();
    for (const bool refill : {false, true}) {
        SCOPED_TRACE(refill ? "refill" : "first fill");
        QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
        QSignalSpy headings(&grid, &QAbstractItemModel::headerDataChanged);
        s.fill("2005");
        ASSERT_EQ(grid.gridRowCount(), 41);
        EXPECT_EQ(reset.count(), 2);
        EXPECT_EQ(inserted.count() + removed.count() + changed.count() + headings.count(), 0);
    }
}

// The damage comes after a good fill, so the engine's kept statements meet the changed tables.
// The list and the figures come in one statement, so no cell of the stopped fill shows.
TEST(Report, FailingStatementShowsTheDatabasesMessage) {
    const struct {
        const char* damage;
        const char* message;
    } cases[] = {
        {"DROP TABLE FADMXX", "no such table: FADMXX"},
        {"DROP TABLE CMSMV", "no such table: CMSMV"},
        {"ALTER TABLE FADMXX RENAME COLUMN XX004 TO FIGURE", "no such column: XX004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        Session s;
        s.add({{"C01", "1", "W101", "2005", 3, "1", "S01"}, {"C01", "1", "W101", "2005", 3, "2", "S02"}});
        s.addStaff("S01", "王");
        s.fill("2005");
        ASSERT_EQ(s.grid().gridRowCount(), 3);

        s.sql("DELETE FROM FADMXX WHERE XX005 = 'S02'");
        s.sql(c.damage);
        s.fill("2005");
        EXPECT_EQ(s.dialogs.shown, QStringList{QStringLiteral("failure||") + QString::fromUtf8(c.message)});
        EXPECT_EQ(s.grid().gridRowCount(), 2);
        EXPECT_EQ(row(s.grid(), 1), QStringLiteral("||||||||"));
        EXPECT_EQ(textBeyondRowCount(s.grid(), 5), QStringList());
    }
}

// A salesperson code whose stored bytes are not valid text (Big5 written into the embedded
// engine's UTF-8) is matched as stored, so its row shows its figures and its staff name.
TEST(Report, ACodeThatCannotBeDecodedStillShowsItsFigures) {
    Session s;
    s.sql("INSERT INTO FADMXX VALUES ('C01', '1', 'W101', '2005', 3, 12, CAST(X'53B7A4' AS TEXT), "
          "'20050110080000000')");
    s.sql("INSERT INTO FADMXX VALUES ('C01', '1', 'Y102', '2005', 94, 3.5, CAST(X'53B7A5' AS TEXT), "
          "'20050110080000000')");
    s.sql("INSERT INTO CMSMV VALUES (CAST(X'53B7A4' AS TEXT), '業務')");
    s.fill("2005");
    ASSERT_EQ(s.dialogs.shown, QStringList());
    ASSERT_EQ(s.grid().gridRowCount(), 3);
    QStringList rows = salespersonRows(s.grid());
    for (QString& r : rows) r = r.section(u'|', 1);  // the code shows with U+FFFD in place of its bytes
    EXPECT_EQ(rows, (QStringList{QStringLiteral("||||||3.5|"), QStringLiteral("業務|12||||||")}));
}

// Codes and names with characters that act rather than show: the grid shows each as its mark (an
// ordinary name as it is), while the summary behind it keeps the code and the name as stored, the
// code that every later lookup goes by.
TEST(Report, HiddenCharactersInNamesShowAsTheirMarksAndStayStored) {
    Session s;
    const struct {
        QString code;
        QString name;
        const char* row;  // as the grid shows it
    } cases[] = {
        {QStringLiteral("S1"), QStringLiteral("\x1b[2J王"), "S1|\\u{001B}[2J王|1||||||"},
        {QStringLiteral("S2"), QStringView(u"A\0BC", 4).toString(), "S2|A\\u{0000}BC|1||||||"},
        {QStringLiteral("S3"), QStringLiteral("王\r明"), "S3|王\\u{000D}明|1||||||"},
        {QStringLiteral("S4"), QStringLiteral("王\a明"), "S4|王\\u{0007}明|1||||||"},
        {QStringLiteral("S5"), QStringView(u"admin\u202Egnp.exe").toString(), "S5|admin\\u{202E}gnp.exe|1||||||"},
        {QStringView(u"S\u200B6").toString(), QStringView(u"王\u200B明").toString(), "S\\u{200B}6|王\\u{200B}明|1||||||"},
        {QStringLiteral("S7"), QStringView(u"歐陽 明　Zoë").toString(), "S7|歐陽 明　Zoë|1||||||"},
    };
    QStringList expected;
    for (const auto& c : cases) {
        s.dbs.exec(s.dbs.companyPath(),
                   QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '1', 'W101', '2005', 3, 1, ?, '20050110080000000')"),
                   {c.code});
        s.dbs.exec(s.dbs.companyPath(), QStringLiteral("INSERT INTO CMSMV VALUES (?, ?)"), {c.code, c.name});
        expected << QString::fromUtf8(c.row);
    }
    s.fill("2005");
    ASSERT_EQ(s.dialogs.shown, QStringList());
    expected.sort();
    EXPECT_EQ(salespersonRows(s.grid()), expected);
    const auto& summary = s.form->summaryModel().summary();
    ASSERT_TRUE(summary.has_value());
    ASSERT_EQ(summary->rows.size(), std::size(cases));
    for (const auto& c : cases) {
        const bool stored = std::any_of(summary->rows.begin(), summary->rows.end(), [&](const report::SummaryRow& r) {
            return r.code == c.code && r.name == c.name;
        });
        EXPECT_TRUE(stored) << c.row;
    }
}

// Enter in the year, month or week box presses the report button, the first of the window's two
// default buttons; it never starts the batch.
TEST(Report, EnterInAPeriodBoxFillsTheSummary) {
    for (const char* box : {"year", "month", "week"}) {
        SCOPED_TRACE(box);
        Session s;
        s.add({{"C01", "1", "W101", "2005", 3, "12", "S01"}, {"C01", "1", "M101", "2005", 2, "40", "S01"}});
        s.controls->jobList->appendItem(QStringLiteral("W101_週"));
        s.controls->yearBox->setText(QStringLiteral("2005"));
        s.controls->weekBox->setText(QStringLiteral("3"));
        s.controls->monthBox->setText(QStringLiteral("2"));
        QWidget* target = QString::fromLatin1(box) == QLatin1String("year") ? s.controls->yearBox
                          : QString::fromLatin1(box) == QLatin1String("month")
                              ? s.controls->monthBox->editor()
                              : s.controls->weekBox->editor();
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_TRUE(s.settle());
        EXPECT_EQ(s.dialogs.shown, QStringList());
        EXPECT_EQ(s.grid().gridRowCount(), 2);
        EXPECT_EQ(row(s.grid(), 1), QStringLiteral("S01||12||40||||"));
        EXPECT_EQ(row(s.grid(), 0), kHeaderRow.join(u'|'));
        EXPECT_EQ(s.count(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The fill against the lookups it replaced

// The fill as it ran before the summary statement: the salesperson list, then for every listed
// row one lookup per figure column by the trimmed code. It is the reference the window's fill
// must match; it runs on a grid of its own, through a connection of its own to the same database,
// and shows what the window would show.
class LookupFill {
  public:
    explicit LookupFill(const TestDatabases& dbs) : grid(9, 2) {
        connection.setEngine(platform::EngineSettings{platform::Engine::Embedded});
        connection.setConnectionString(dbs.connectionString(QStringLiteral("C01")));
        people.setConnection(&connection);
        for (platform::Query& lookup : lookups) lookup.setConnection(&connection);
    }

    // As the report button runs a fill.
    void press(const QString& companyCode, const calendar::Period& period) {
        try {
            if (fill(companyCode, period) == FillResult::NoData) {
                shown << kNoData;
                return;
            }
            maximized = true;
            for (int c = 0; c < kHeaderRow.size(); ++c) grid.setCell(c, 0, kHeaderRow[c]);
        } catch (const platform::Exception& e) {
            shown << QStringLiteral("failure||") + e.message();
        }
    }

    platform::GridModel grid;
    QStringList shown;
    bool maximized = false;

  private:
    enum class FillResult { Filled, NoData };

    // Figure rows are of kind "1", target rows of kind "3".
    static QString lookupStatement(const report::FigureColumn& column) {
        return QStringLiteral(
                   "SELECT XX004 FROM FADMXX\n"
                   "WHERE COMPANY = :Company AND XX000 = '%1' AND XX001 = '%2' AND XX002 = :YearText\n"
                   "AND XX003 = :XX003 AND XX005 = :SalesCode")
            .arg(report::isTargetColumn(column) ? QStringLiteral("3") : QStringLiteral("1"))
            .arg(QLatin1String(column.job->code));
    }

    void openColumnLookup(size_t figure, const QString& companyCode, const calendar::Period& chosen,
                          const QString& salesCode) {
        const report::FigureColumn& column = report::figureColumns()[figure];
        platform::Query& query = lookups[figure];
        query.setSql(lookupStatement(column));
        const qint32 period = chosen.value(column.job->period);
        query.setParameter(QStringLiteral("Company"), companyCode);
        query.setParameter(QStringLiteral("YearText"), chosen.yearText());
        query.setParameter(QStringLiteral("XX003"), period);
        query.setParameter(QStringLiteral("SalesCode"), salesCode);
        query.open();
    }

    FillResult fill(const QString& companyCode, const calendar::Period& period) {
        grid.clearRowsFrom(1);
        grid.setGridRowCount(2);
        people.setSql(report::salespersonListStatement());
        people.open();
        people.first();
        if (people.recordCount() == 0) return FillResult::NoData;
        int r = 1;
        for (; !people.atEnd() && r <= report::kMaxSalespersonRows; ++r) {
            const QString code = people.fieldAsString(QStringLiteral("XX005"));
            // Shown as every face shows texts of the ERP; looked up by the code as stored.
            grid.setCell(0, r, platform::visibleText(code));
            grid.setCell(1, r, platform::visibleText(people.fieldAsString(QStringLiteral("MV002"))));
            const QString salesCode = platform::trimControl(code);
            for (size_t f = 0; f < report::figureColumns().size(); ++f) {
                openColumnLookup(f, companyCode, period, salesCode);
                platform::Query& lookup = lookups[f];
                if (lookup.recordCount() > 0) {
                    lookup.first();
                    grid.setCell(report::figureColumns()[f].column, r,
                                 lookup.fieldAsString(QStringLiteral("XX004")));
                }
                lookup.close();
            }
            people.next();
        }
        people.close();
        grid.setGridRowCount(r);
        return FillResult::Filled;
    }

    platform::Connection connection;
    platform::Query people;
    std::array<platform::Query, report::kFigureColumns> lookups;
};

// What a fill leaves on the screen.
struct Screen {
    QStringList shown;
    bool maximized = false;
    int rowCount = 0;
    QStringList rows;    // every row the row count shows, header row first, in grid order
    QStringList hidden;  // text in rows beyond the row count
};

Screen screenOf(const platform::GridCellsModel& grid, const QStringList& shown, bool maximized) {
    Screen screen{
        shown, maximized, grid.gridRowCount(), {}, textBeyondRowCount(grid, grid.gridRowCount() + 5)};
    for (int r = 0; r < grid.gridRowCount(); ++r) screen.rows << row(grid, r);
    return screen;
}

// Duplicates: a job run twice stores its figures twice. The lookup showed the row its index
// scan gave first, the first stored; a code stored with and without trailing blanks is the same
// code.
void addDuplicates(const Session& s) {
    s.add({{"C01", "1", "W101", "2005", 3, "11", "D01"},
           {"C01", "1", "W101", "2005", 3, "22", "D01"},
           {"C01", "1", "M102", "2005", 2, "99.5", "D02"},
           {"C01", "1", "M102", "2005", 2, "50", "D02"},
           {"C01", "1", "M102", "2005", 2, "99", "D02"},
           {"C01", "1", "M102", "2005", 2, "10", "D02"},
           {"C01", "1", "Y102", "2005", 94, "5", "D03  "},
           {"C01", "1", "Y102", "2005", 94, "6", "D03"},
           {"C01", "1", "Y102", "2005", 94, "4", "D03 "},
           {"C01", "3", "Y101", "2005", 94, "800", "D04"},
           {"C01", "3", "Y101", "2005", 94, "700", "D04"}});
    // The first stored row left after a deletion is neither the smallest nor the largest figure.
    s.sql("DELETE FROM FADMXX WHERE XX005 = 'D02' AND XX004 = 99.5");
    s.addStaff("D01", "重");
    s.addStaff("D03", "複");
}

// Every figure and the rows that must not show (as in the first test), codes with blanks and
// control characters, two staff names, targets only, another company only.
void addMixedFigures(const Session& s) {
    s.add({{"C01", "1", "W101", "2005", 3, "12", "S01"},
           {"C01", "1", "W102", "2005", 3, "1234.50", "S01"},
           {"C01", "1", "M101", "2005", 2, "40", "S01"},
           {"C01", "1", "M102", "2005", 2, "0.05", "S01"},
           {"C01", "1", "Y101", "2005", 94, "10.000000", "S01"},
           {"C01", "1", "Y102", "2005", 94, "-3.5", "S01"},
           {"C01", "3", "Y101", "2005", 94, "500", "S01"},
           {"C01", "1", "W101", "2005", 4, "71", "S01"},
           {"C01", "1", "M101", "2005", 3, "73", "S01"},
           {"C01", "1", "Y101", "2004", 93, "74", "S01"},
           {"C01", "2", "W101", "2005", 3, "76", "S01"},
           {"C01", "1", "W103", "2005", 3, "77", "S01"},
           {"C02", "1", "W101", "2005", 3, "78", "S01"},
           {"C01", "1", "W101", "2005", 3, "5", "S02"},
           {"C01", "1", "W102", "2005", 3, nullptr, "S02"},
           {"C01", "1", "Y101", "2005", 94, "3", "S03"},
           {"C01", "3", "Y101", "2005", 94, "700", "S04"},
           {"C01", "3", "Y101", "2004", 93, "600", "S04"},
           {"C02", "1", "W101", "2005", 3, "9", "S05"},
           {"C01", "1", "W101", "2005", 3, "8", "S06  "},
           {"C01", "1", "W101", "2005", 3, "6", " S07"},
           {"C01", "1", "W101", "2005", 3, "7", "S07"},
           {"C01", "1", "M101", "2005", 2, "3", "S08\t"},
           {"C01", "1", "M101", "2005", 2, "2", "S08"},
           {"C01", "1", "M102", "2005", 2, "1", "\r\nS09"},
           {"C01", "1", "M102", "2005", 2, "10", "S09"},
           {"C01", "1", "W101", "2005", 3, "13", "s01"}});
    s.addStaff("S01", "王小明");
    s.addStaff("S03", "甲");
    s.addStaff("S03", "乙");
    s.addStaff("S04", "目標");
    s.addStaff("S05", "外");
    s.addStaff("S06", "尾");
    s.addStaff("S08", "八");
}

// One case of a fill against the lookups it replaced.
struct FillCase {
    const char* name;
    std::function<void(Session&)> setUp;
    const char* year = "2005";
    int week = 3;
    int month = 2;
    QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // When set: a fill of year 2005 first, then this, then the fill of the case.
    std::function<void(Session&)> beforeRefill = nullptr;
    bool statementFails = false;
};

// Runs a case through the lookups and through the window and gives both screens.
std::pair<Screen, Screen> lookupsAndFill(const FillCase& c) {
    Session s;
    c.setUp(s);
    LookupFill lookups(s.dbs);
    const calendar::Period period = calendar::Period::fromBoxes(QString::fromUtf8(c.year), c.week, c.month);
    const QLocale original;
    QLocale::setDefault(c.locale);
    if (c.beforeRefill) {
        lookups.press(QStringLiteral("C01"),
                      calendar::Period::fromBoxes(QStringLiteral("2005"), c.week, c.month));
        s.fill("2005", c.week, c.month);
        c.beforeRefill(s);
        lookups.shown.clear();
        s.dialogs.shown.clear();
    }
    lookups.press(QStringLiteral("C01"), period);
    Screen expected = screenOf(lookups.grid, lookups.shown, lookups.maximized);
    s.fill(c.year, c.week, c.month);
    Screen actual = screenOf(s.grid(), s.dialogs.shown, s.form->maximized());
    QLocale::setDefault(original);
    return {std::move(expected), std::move(actual)};
}

// The same screen, but for a failing statement: the lookups showed the rows written before the
// failure, the fill shows none and has filled no row.
void expectSameScreen(const FillCase& c, const Screen& expected, const Screen& actual) {
    EXPECT_EQ(actual.shown, expected.shown);
    EXPECT_EQ(actual.maximized, expected.maximized);
    EXPECT_EQ(actual.rowCount, expected.rowCount);
    EXPECT_EQ(actual.hidden, QStringList());
    if (c.statementFails) {
        ASSERT_EQ(expected.shown.size(), 1);
        EXPECT_TRUE(expected.shown[0].startsWith(QStringLiteral("failure||no such")));
        EXPECT_EQ(actual.rows.mid(1), QStringList{QStringLiteral("||||||||")});
        EXPECT_EQ(actual.rows.value(0), expected.rows.value(0));
    } else {
        EXPECT_EQ(actual.rows, expected.rows);
    }
}

// The fill and the lookups it replaced give the same screen in every case: the same cells in the
// same rows and order, row count, header row, window state, boxes and last code.
TEST(Report, TheFillShowsWhatTheLookupsShowedInEveryCase) {
    const FillCase cases[] = {
        {"every kind of row", addMixedFigures},
        {"every kind of row, German numbers", addMixedFigures, "2005", 3, 2, QLocale(QLocale::German)},
        {"another week, month and year", addMixedFigures, "2004", 4, 3},
        {"the year text with blanks around", addMixedFigures, " \t2005 "},
        {"duplicates", addDuplicates},
        {"duplicates without the FADMXX index",
         [](Session& s) {
             addDuplicates(s);
             s.sql("DROP INDEX FADMXX_FIGURE");
         }},
        {"a figure kept as bytes, German numbers",
         [](Session& s) {
             s.sql(
                 "INSERT INTO FADMXX VALUES ('C01', '1', 'W102', '2005', 3, CAST('1234.5' AS BLOB), 'B01', "
                 "'')");
             s.sql("INSERT INTO FADMXX VALUES ('C01', '1', 'W101', '2005', 3, 'n/a', 'B01', '')");
         },
         "2005", 3, 2, QLocale(QLocale::German)},
        {"many salespeople", [](Session& s) { s.addSalespeople(300); }},
        {"no salesperson", [](Session&) {}},
        {"no salesperson after a fill", [](Session& s) { s.addSalespeople(4); }, "2005", 3, 2, QLocale(),
         [](Session& s) { s.sql("DELETE FROM FADMXX"); }},
        {"a refill of fewer rows", addMixedFigures, "2005", 3, 2, QLocale(),
         [](Session& s) { s.sql("DELETE FROM FADMXX WHERE XX005 LIKE 'S0%'"); }},
        {"a year text that is no number",
         [](Session& s) {
             addMixedFigures(s);
             s.sql("UPDATE FADMXX SET XX002 = '2OO5' WHERE XX001 LIKE 'W%' OR XX001 LIKE 'M%'");
         },
         "2OO5"},
        {"an empty year text", addMixedFigures, " "},
        {"an empty year text, no salesperson", [](Session&) {}, ""},
        {"a year text that is no number after a fill", addMixedFigures, "2OO5", 3, 2, QLocale(),
         [](Session&) {}},
        {"no FADMXX after a fill", addMixedFigures, "2005", 3, 2, QLocale(),
         [](Session& s) { s.sql("DROP TABLE FADMXX"); }, true},
        {"no CMSMV after a fill", addMixedFigures, "2005", 3, 2, QLocale(),
         [](Session& s) { s.sql("DROP TABLE CMSMV"); }, true},
        {"no figure column after a fill", addMixedFigures, "2005", 3, 2, QLocale(),
         [](Session& s) { s.sql("ALTER TABLE FADMXX RENAME COLUMN XX004 TO FIGURE"); }, true},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [expected, actual] = lookupsAndFill(c);
        expectSameScreen(c, expected, actual);
    }
}

// A case of its own for its size: the grid takes 65,534 salespeople and leaves the others out,
// as the lookups did.
TEST(Report, TheFillStopsAtTheGridsLastRowAsTheLookupsDid) {
    const FillCase c{"more salespeople than the grid takes",
                     [](Session& s) { s.addSalespeople(report::kMaxSalespersonRows + 1); }};
    const auto [expected, actual] = lookupsAndFill(c);
    expectSameScreen(c, expected, actual);
    EXPECT_EQ(actual.rowCount, report::kMaxSalespersonRows + 1);
    EXPECT_EQ(actual.rows.value(report::kMaxSalespersonRows), QStringLiteral("P65534||65534||||||"));
}

// The cases above must tell the fill's answers apart: the duplicates show their first stored
// row, the blanks and control characters around a code are trimmed for the lookup only, and a
// control character shows as its mark.
TEST(Report, DuplicatesShowTheFirstStoredRowAndCodesMatchTrimmed) {
    Session s;
    addDuplicates(s);
    s.add({{"C01", "1", "W101", "2005", 3, "6", "\tS07"},
           {"C01", "1", "W101", "2005", 3, "7", "S07"},
           {"C01", "1", "W101", "2005", 3, "8", "S06\t "},
           {"C01", "1", "M101", "2005", 2, "2", "S06"}});
    s.fill("2005");
    EXPECT_EQ(s.dialogs.shown, QStringList());
    EXPECT_EQ(salespersonRows(s.grid()),
              (QStringList{"D01|重|11||||||", "D02|||||50|||", "D03  |複||||||5|", "D04||||||||800",
                           "S06\\u{0009} ||||2||||", "S06||||2||||", "S07||7||||||", "\\u{0009}S07||7||||||"}));
}

// A job's figures come from its latest run for the period, told by the stamp each run writes in
// XX006: a re-run shows its own figures, and a salesperson missing from it shows none. Rows
// without a stamp (stored by earlier versions) lose to stamped ones whatever their order, and among
// themselves show the first stored, as before. Target rows too: an import's stamped target wins
// over the ERP's unstamped one stored before it.
TEST(Report, TheLatestRunOfEachJobShows) {
    Session s;
    const auto add = [&](const char* kind, const char* job, int period, const char* value, const char* code,
                         const QVariant& stamp) {
        s.dbs.exec(s.dbs.companyPath(),
                   QStringLiteral("INSERT INTO FADMXX VALUES ('C01', ?, ?, '2005', ?, ?, ?, ?)"),
                   {QString::fromUtf8(kind), QString::fromUtf8(job), period, QString::fromUtf8(value),
                    QString::fromUtf8(code), stamp});
    };
    const QString older = QStringLiteral("20260101080000000"), newer = QStringLiteral("20260101080000001");
    add("1", "W101", 3, "12", "S1", older);
    add("1", "W101", 3, "11", "S1", QString());  // stored later, but without a stamp
    add("1", "W102", 3, "5", "S1", older);
    add("1", "W102", 3, "6", "S2", older);
    add("1", "W102", 3, "7", "S1", newer);  // the re-run found no order of S2
    add("1", "M101", 2, "1", "S1", QString());
    add("1", "M101", 2, "2", "S1", QVariant());
    add("1", "Y101", 94, "30", "S1", newer);
    add("1", "Y101", 94, "31", "S1", newer);  // two runs within the same millisecond: the later stored
    add("3", "Y101", 94, "800", "S1", QString());
    add("3", "Y101", 94, "700", "S1", newer);
    s.fill("2005");
    EXPECT_EQ(s.dialogs.shown, QStringList());
    EXPECT_EQ(salespersonRows(s.grid()), (QStringList{"S1||12|7|1||31||700", "S2||||||||"}));
}

// The window's own batch run again after a late order: the summary shows the new figure.
TEST(Report, ARunAgainAfterALateOrderShowsTheNewFigure) {
    WindowOnDatabases w;
    w.addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
    w.addJobRow(QStringLiteral("40"), QStringLiteral("W101"), QStringLiteral("週出貨數量統計"));
    w.start(QDate(2005, 6, 15));
    ASSERT_EQ(w.dialogs.shown, QStringList());
    const auto order = [&](const char* number, const char* quantity) {
        w.sql(QStringLiteral(
                  "INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                  "VALUES ('3221', ?, '20050112', 'S1', 1, 'Y', 0, 0, ?)"),
              {QString::fromUtf8(number), QString::fromUtf8(quantity)});
    };
    const auto runAndFill = [&] {
        w.controls->yearBox->setText(QStringLiteral("2005"));
        w.controls->weekBox->setText(QStringLiteral("3"));  // 9 to 15 January 2005
        press(w.controls->runAllButton);
        press(w.controls->reportButton);
        return w.controls->summaryGrid->cells().cell(2, 1);
    };
    order("A1", "485.296");
    EXPECT_EQ(runAndFill(), QStringLiteral("485.296"));
    order("A2", "1000");
    EXPECT_EQ(runAndFill(), QStringLiteral("1485.296"));
    EXPECT_EQ(w.dialogs.shown,
              (QStringList{QStringLiteral("message||W101"), QStringLiteral("message||W101")}));
}

// The summary hands on when its year figures were computed, for the attainment's pace: the stamp
// of the year job's run, not the time of the fill.
TEST(Report, TheSummaryKnowsWhenItsYearFiguresWereComputed) {
    WindowOnDatabases w;
    w.addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
    w.addJobRow(QStringLiteral("40"), QStringLiteral("Y101"), QStringLiteral("年出貨數量統計"));
    gui::MainWindow& form = w.start(QDate(2005, 6, 15));
    w.sql(
        QStringLiteral("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                       "VALUES ('3221', 'A1', '20050112', 'S1', 1, 'Y', 0, 0, 5)"));
    w.controls->yearBox->setText(QStringLiteral("2005"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    press(w.controls->runAllButton);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    press(w.controls->reportButton);
    ASSERT_TRUE(form.summaryModel().summary().has_value());
    const QDateTime computed = report::stampTime(form.summaryModel().summary()->yearFiguresStamp);
    ASSERT_TRUE(computed.isValid()) << form.summaryModel().summary()->yearFiguresStamp.toStdString();
    EXPECT_GE(computed, before);
    EXPECT_LE(computed, after);
}

// Passes every statement and transaction step to an embedded session and counts them.
class CountingBackend : public platform::Backend {
  public:
    CountingBackend(std::unique_ptr<platform::Backend> inner, std::atomic<int>& count)
        : inner_(std::move(inner)), count_(count) {}
    platform::Dialect dialect() const override { return inner_->dialect(); }
    void beginTransaction() override {
        ++count_;
        inner_->beginTransaction();
    }
    void commit() override {
        ++count_;
        inner_->commit();
    }
    void rollback() override {
        ++count_;
        inner_->rollback();
    }
    void interrupt() override { inner_->interrupt(); }
    void resume() override { inner_->resume(); }
    qint64 execute(const std::string& sql, const std::vector<platform::ParamValue>& params) override {
        ++count_;
        return inner_->execute(sql, params);
    }
    platform::ResultSet query(const std::string& sql,
                              const std::vector<platform::ParamValue>& params) override {
        ++count_;
        return inner_->query(sql, params);
    }

  private:
    std::unique_ptr<platform::Backend> inner_;
    std::atomic<int>& count_;
};

// However many rows the grid gets, a fill sends the database the same one or two statements.
TEST(Report, AFillSendsTheSameStatementsWhateverTheNumberOfRows) {
    Session s;
    std::atomic<int> statements = 0;
    const QString folder = s.dbs.folder();
    // The window again, on a company connection that counts its statements.
    s.start(QDate(2005, 6, 15), [&statements, folder](platform::Connection& company) {
        company.setBackendFactory([&statements, folder](const platform::Connection& c) {
            return std::make_unique<CountingBackend>(
                platform::openSqlite(folder, QStringLiteral("C01"), c.commandTimeout()), statements);
        });
    });
    s.form->show();
    std::vector<int> counts;
    for (const int salespeople : {1, 10, 1000}) {
        SCOPED_TRACE(salespeople);
        s.sql("DELETE FROM FADMXX");
        s.addSalespeople(salespeople);
        statements = 0;
        s.fill("2005");
        ASSERT_EQ(s.grid().gridRowCount(), salespeople + 1);
        EXPECT_EQ(s.dialogs.shown, QStringList());
        EXPECT_LE(statements.load(), 2);
        counts.push_back(statements.load());
    }
    EXPECT_EQ(counts, std::vector<int>(3, counts.front()));
}

}  // namespace
