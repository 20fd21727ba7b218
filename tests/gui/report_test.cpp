// The sales summary grid, filled by the window's report button on real embedded databases.

#include "QtPrinters.h"
#include "Text.h"
#include "WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <stdexcept>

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

QString row(const platform::GridModel& grid, int r) {
    QStringList cells;
    for (int c = 0; c < grid.gridColumnCount(); ++c) cells << grid.cell(c, r);
    return cells.join(u'|');
}

// The salesperson rows as "cell|cell|...", sorted: the server returns them in no fixed order.
QStringList salespersonRows(const platform::GridModel& grid) {
    QStringList rows;
    for (int r = 1; r < grid.gridRowCount(); ++r) rows << row(grid, r);
    rows.sort();
    return rows;
}

// Every cell that holds text from the row count up to row `last`.
QStringList textBeyondRowCount(const platform::GridModel& grid, int last) {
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
        if (!dialogs.shown.isEmpty() || CompanyCode != QStringLiteral("C01"))
            throw std::runtime_error("start-up failed");
        form->show();
    }

    void add(std::initializer_list<Figure> figures) const {
        for (const Figure& f : figures) {
            dbs.exec(
                dbs.companyPath(),
                QStringLiteral("INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, 'test')"),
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
                           " 'test' FROM n"),
            {count});
    }
    void sql(const char* statement) const { WindowOnDatabases::sql(QString::fromUtf8(statement)); }

    // Sets the year, week and month boxes and presses the report button.
    void fill(const char* year, int week = 3, int month = 2) {
        form->Edit1->setText(QString::fromUtf8(year));
        form->WSpinEdit->setText(QString::number(week));
        form->MSpinEdit->setText(QString::number(month));
        form->BitBtn2->click();
    }

    platform::GridModel& grid() { return form->StringGrid1->cells(); }
    // The run records the batch stored.
    size_t count() const { return dbs.rows(dbs.companyPath(), QStringLiteral("SELECT * FROM FADMXY")).size(); }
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
        // The code of the last row filled, without its blanks.
        EXPECT_EQ(CurSalesCode, platform::trimControl(s.grid().cell(0, 8)));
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
QStringList spansBeyondFirstRow(const QSignalSpy& spy, int first, int last) {
    auto rowOf = [](const QVariant& v) {
        return v.metaType() == QMetaType::fromType<QModelIndex>() ? v.toModelIndex().row() : v.toInt();
    };
    QStringList spans;
    for (const QList<QVariant>& signal : spy) {
        const bool vertical = signal[0].metaType() != QMetaType::fromType<Qt::Orientation>() ||
                              signal[0].value<Qt::Orientation>() == Qt::Vertical;
        if (vertical && rowOf(signal[last]) > 0)
            spans << QStringLiteral("%1-%2").arg(rowOf(signal[first])).arg(rowOf(signal[last]));
    }
    return spans;
}

// The view hears of a fill's rows once, when the row count takes them in, not cell by cell; a
// refill empties the earlier rows with one change and takes them out with one removal.
TEST(Report, FillSignalsTheViewOncePerStepNotPerRow) {
    Session s;
    s.addSalespeople(40);
    platform::GridModel& grid = s.grid();
    for (const bool refill : {false, true}) {
        SCOPED_TRACE(refill ? "refill" : "first fill");
        QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&grid, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
        QSignalSpy headings(&grid, &QAbstractItemModel::headerDataChanged);
        s.fill("2005");
        ASSERT_EQ(grid.gridRowCount(), 41);
        const QStringList earlierRows = refill ? QStringList{"0-39"} : QStringList();
        EXPECT_EQ(spansBeyondFirstRow(inserted, 1, 2), QStringList{"1-39"});
        EXPECT_EQ(spansBeyondFirstRow(removed, 1, 2), refill ? QStringList{"1-39"} : QStringList());
        EXPECT_EQ(spansBeyondFirstRow(changed, 0, 1), earlierRows);
        EXPECT_EQ(spansBeyondFirstRow(headings, 1, 2), earlierRows);
    }
}

// The damage comes after a good fill, so the engine's kept statements meet the changed tables.
TEST(Report, FailingStatementShowsTheDatabasesMessage) {
    const struct {
        const char* damage;
        const char* message;
        const char* firstRow;  // what the fill wrote before it failed
    } cases[] = {
        {"DROP TABLE FADMXX", "no such table: FADMXX", "||||||||"},
        {"DROP TABLE CMSMV", "no such table: CMSMV", "||||||||"},
        {"ALTER TABLE FADMXX RENAME COLUMN XX004 TO FIGURE", "no such column: XX004", "S01|王|||||||"},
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
        EXPECT_EQ(row(s.grid(), 1), QString::fromUtf8(c.firstRow));
        EXPECT_EQ(textBeyondRowCount(s.grid(), 5), QStringList());
    }
}

// Enter in the year, month or week box presses the report button, the first of the window's two
// default buttons; it never starts the batch.
TEST(Report, EnterInAPeriodBoxFillsTheSummary) {
    for (const char* box : {"year", "month", "week"}) {
        SCOPED_TRACE(box);
        Session s;
        s.add({{"C01", "1", "W101", "2005", 3, "12", "S01"}, {"C01", "1", "M101", "2005", 2, "40", "S01"}});
        s.form->ComboBox1->addItem(QStringLiteral("W101_週"));
        s.form->Edit1->setText(QStringLiteral("2005"));
        s.form->WSpinEdit->setText(QStringLiteral("3"));
        s.form->MSpinEdit->setText(QStringLiteral("2"));
        QWidget* target = QString::fromLatin1(box) == QLatin1String("year")    ? s.form->Edit1
                          : QString::fromLatin1(box) == QLatin1String("month") ? s.form->MSpinEdit->editor()
                                                                               : s.form->WSpinEdit->editor();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(s.dialogs.shown, QStringList());
        EXPECT_EQ(s.grid().gridRowCount(), 2);
        EXPECT_EQ(row(s.grid(), 1), QStringLiteral("S01||12||40||||"));
        EXPECT_EQ(row(s.grid(), 0), kHeaderRow.join(u'|'));
        EXPECT_EQ(s.count(), 0);
    }
}

}  // namespace
