/*
 * Checks how rows of the job table become items of the job list, and how the run-all button works
 * through those items. Each test builds its own JobListWindow, adds its rows and only then starts
 * the window, since the list is filled at start-up. The batch tests then press the button and
 * compare the recorded dialog lines and the rows left in the company database, so they cover both
 * what was shown and what was stored.
 */
#include "base/Exception.h"
#include "statistics/JobList.h"
#include "statistics/Jobs.h"
#include "support/WindowOnDatabases.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A window started on a day that the calendar covers, with the given job rows.
struct JobListWindow : WindowOnDatabases {
    gui::MainWindow& startOnMarch18() {
        // Week 12 of 2026 runs from Sunday 15 to Saturday 21 March and so holds the start date.
        // Start-up looks the week up, and a failed lookup would end it before the list is filled.
        addWeek(12, QStringLiteral("20260315"), QStringLiteral("20260321"));
        return start(QDate(2026, 3, 18));
    }
    QStringList items() const {
        QStringList list;
        for (int i = 0; i < controls->jobList->count(); ++i) list << controls->jobList->itemText(i);
        return list;
    }
};

}  // namespace

// Seven of the ten rows become items, in the order they were added and not sorted by FL000. Blanks
// and tabs around code and text are dropped, while the ideographic space U+3000 stays, which
// QString::trimmed would remove.
TEST(JobList, ItemsAreTrimmedCodesAndTextsOfTheJobRows) {
    JobListWindow w;
    struct Row {
        const char* fl000;
        const char* fl001;
        const char* fl002;
    } rows[] = {
        {"40", " W101\t", "\t週數量 "},
        {"41", "m102", "月金額"},
        {"42", "Y1_01", "年"},
        {"40", "W101 extra", "x"},
        {"40", "", "空白代號"},
        {"42", "Y103", "全形\u3000空白\u3000"},
        {"43", "W102", "never listed"},
        {"4", "W102", "never listed"},
        {" 40", "W103", "blank before 40"},
        {"40 ", "M101", "blank after 40"},
    };
    for (const Row& r : rows) {
        w.addJobRow(QString::fromUtf8(r.fl000), QString::fromUtf8(r.fl001), QString::fromUtf8(r.fl002));
    }
    w.startOnMarch18();
    ASSERT_TRUE(w.dialogs.shown.isEmpty()) << w.dialogs.shown.join(u'\n').toStdString();
    // FL000 compares as the server compares padded texts: a trailing blank matches, a leading one not.
    const QStringList expected = {
        QStringLiteral("W101_週數量"),
        QStringLiteral("m102_月金額"),
        QStringLiteral("Y1_01_年"),
        QStringLiteral("W101 extra_x"),
        QStringLiteral("_空白代號"),
        QStringLiteral("Y103_全形\u3000空白\u3000"),
        QStringLiteral("M101_blank after 40"),
    };
    EXPECT_EQ(w.items(), expected);
    EXPECT_EQ(w.controls->jobList->currentIndex(), 0);
    // An item's code is the text before its first underscore, so "Y1_01_年" gives "Y1", and an item
    // without an underscore gives an empty code. The job lookup ignores case, as "m102" shows, but
    // needs the whole code to match.
    struct Code {
        const char* item;
        const char* code;
        bool runs;
    } codes[] = {
        {"W101_週數量", "W101", true},
        {"m102_月金額", "m102", true},
        {"Y1_01_年", "Y1", false},
        {"W101 extra_x", "W101 extra", false},
        {"_空白代號", "", false},
        {"W101", "", false},
        {"FormCreate_x", "FormCreate", false},
        {"BitBtn1Click_x", "BitBtn1Click", false},
        {"w1o1_x", "w1o1", false},
    };
    for (const Code& c : codes) {
        EXPECT_EQ(statistics::itemCode(QString::fromUtf8(c.item)), QString::fromUtf8(c.code));
        EXPECT_EQ(statistics::findJob(QString::fromUtf8(c.code)) != nullptr, c.runs) << c.code;
    }
}

TEST(JobList, ANullColumnEndsTheListWithTheConversionFailure) {
    JobListWindow w;
    w.addJobRow(QStringLiteral("40"), QStringLiteral("W101"), QStringLiteral("a"));
    // A null QVariant of string type stands for SQL NULL, which differs from the empty code in the
    // test above: that row is listed, this one ends the list.
    w.addJobRow(QStringLiteral("40"), QStringLiteral("W102"), QVariant(QMetaType(QMetaType::QString)));
    w.addJobRow(QStringLiteral("40"), QStringLiteral("W103"), QStringLiteral("c"));
    w.startOnMarch18();
    EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("failure||Invalid variant type conversion")});
    EXPECT_EQ(w.items(), QStringList{QStringLiteral("W101_a")});
    // A QComboBox by itself selects the first item added to an empty list, so -1 checks that
    // filling alone selects nothing when the list is cut short.
    EXPECT_EQ(w.controls->jobList->currentIndex(), -1);
}

TEST(JobList, AnEmptyListSelectsNothingAndTheButtonDoesNothing) {
    JobListWindow w;
    // FL000 "50" is not one of the listed values 40, 41 and 42, so the table has a row while the
    // list stays empty.
    w.addJobRow(QStringLiteral("50"), QStringLiteral("W101"), QStringLiteral("a"));
    w.startOnMarch18();
    EXPECT_TRUE(w.items().isEmpty());
    EXPECT_EQ(w.controls->jobList->currentIndex(), -1);
    press(w.controls->runAllButton);
    EXPECT_TRUE(w.dialogs.shown.isEmpty());
}

// Every item runs in list order whatever is selected; items that name no job show nothing.
TEST(BatchRun, RunsEveryListedJobInOrder) {
    JobListWindow w;
    // "FormCreate", the empty code and "W101 x" name no job and are passed over. The lower-case
    // y102 finds its job, which shows its own spelling Y102.
    const char* codes[] = {"M101", "FormCreate", "y102", "", "W101 x", "W103", "M101"};
    for (const char* code : codes)
        w.addJobRow(QStringLiteral("41"), QString::fromLatin1(code), QStringLiteral("d"));
    // This order yields the figures expected below: 2 for M101, equal to TC031, and 105 for Y102,
    // the sum of TC029 and TC030. Its date falls in month 3 and in year 115, which is 2026 less
    // 1911.
    w.dbs.exec(w.dbs.companyPath(),
               QStringLiteral("INSERT INTO COPTC (TC001, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                              "VALUES ('3221', '20260310', 'S01', 1, 'Y', 100, 5, 2)"));
    w.startOnMarch18();
    w.controls->jobList->setCurrentIndex(2);
    w.dialogs.shown.clear();
    press(w.controls->runAllButton);
    EXPECT_EQ(w.dialogs.shown,
              (QStringList{QStringLiteral("message||M101"), QStringLiteral("message||Y102"),
                           QStringLiteral("message||W103"), QStringLiteral("message||M101")}));
    // The duplicated month job added its figure row and its run record twice.
    EXPECT_EQ(w.dbs.rows(w.dbs.companyPath(),
                         QStringLiteral("SELECT XX001, XX003, XX004 FROM FADMXX WHERE XX000 = '1' "
                                        "ORDER BY XX001, rowid")),
              (std::vector<QString>{QStringLiteral("M101|3|2"), QStringLiteral("M101|3|2"),
                                    QStringLiteral("Y102|115|105")}));
    // Rowid order is the order of insertion, so this also proves the order of the runs.
    EXPECT_EQ(w.dbs.rows(w.dbs.companyPath(), QStringLiteral("SELECT XY001 FROM FADMXY ORDER BY rowid")),
              (std::vector<QString>{QStringLiteral("M101"), QStringLiteral("Y102"), QStringLiteral("W103"),
                                    QStringLiteral("M101")}));
}

// A failure outside a job ends the run at once; the rows of finished jobs stay.
TEST(BatchRun, AFailureOutsideAJobEndsTheRun) {
    JobListWindow w;
    for (const char* code : {"M101", "M102", "M103"})
        w.addJobRow(QStringLiteral("40"), QString::fromLatin1(code), QStringLiteral("d"));
    w.startOnMarch18();
    w.dialogs.shown.clear();
    // The second job's message box "throws" as if the toolkit failed while it was open.
    w.dialogs.onShow = [](const QString& line) {
        // The whole line is matched, so the failure box that follows does not throw again. The
        // throw comes before M102 writes its run record, which is why only M101 has one below.
        if (line == QStringLiteral("message||M102"))
            throw platform::Exception(QStringLiteral("window system gone"));
    };
    press(w.controls->runAllButton);
    w.dialogs.onShow = nullptr;
    EXPECT_EQ(w.dialogs.shown, (QStringList{QStringLiteral("message||M101"), QStringLiteral("message||M102"),
                                            QStringLiteral("failure||window system gone")}));
    EXPECT_EQ(w.dbs.rows(w.dbs.companyPath(), QStringLiteral("SELECT XY001 FROM FADMXY")),
              std::vector<QString>{QStringLiteral("M101")});
}

// A job shows its code before it reads the boxes, so a year typed while the code is shown counts;
// a job that fails shows the failure box, and the run goes on with the next job.
TEST(BatchRun, EachJobShowsItsCodeThenReadsTheBoxesAndShowsItsFailureBox) {
    JobListWindow w;
    for (const char* code : {"Y101", "Y102", "M101"})
        w.addJobRow(QStringLiteral("42"), QString::fromLatin1(code), QStringLiteral("d"));
    w.dbs.exec(w.dbs.companyPath(),
               QStringLiteral("INSERT INTO COPTC (TC001, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                              "VALUES ('3221', '20260310', 'S01', 1, 'Y', 100, 5, 2)"));
    w.startOnMarch18();
    // A job that read the year before showing its code would record 1999 instead of 2026.
    w.controls->yearBox->setText(QStringLiteral("1999"));
    w.dialogs.shown.clear();
    const std::map<QString, QString> typedWhileShown = {
        {QStringLiteral("message||Y101"), QStringLiteral("2026")},
        {QStringLiteral("message||Y102"), QStringLiteral("2O26")},
        {QStringLiteral("message||M101"), QStringLiteral("2026")}};
    // Lines that are not in the map, such as the error box, leave the year alone. "2O26" holds a
    // letter O, so Y102 fails on it and leaves no rows; M101's message then puts a valid year
    // back.
    w.dialogs.onShow = [&](const QString& line) {
        if (auto it = typedWhileShown.find(line); it != typedWhileShown.end())
            w.controls->yearBox->setText(it->second);
    };
    press(w.controls->runAllButton);
    // The handler holds typedWhileShown by reference, and that map is destroyed before w, so the
    // handler is dropped first.
    w.dialogs.onShow = nullptr;
    EXPECT_EQ(w.dialogs.shown, (QStringList{QStringLiteral("message||Y101"), QStringLiteral("message||Y102"),
                                            QStringLiteral("box|錯誤|資料發生錯誤,資料無法新增"),
                                            QStringLiteral("message||M101")}));
    EXPECT_EQ(w.dbs.rows(w.dbs.companyPath(),
                         QStringLiteral("SELECT XY001, XY002, XY003 FROM FADMXY ORDER BY rowid")),
              (std::vector<QString>{QStringLiteral("Y101|2026|115"), QStringLiteral("M101|2026|3")}));
    EXPECT_EQ(
        w.dbs.rows(w.dbs.companyPath(), QStringLiteral("SELECT XX001, XX004 FROM FADMXX ORDER BY rowid")),
        (std::vector<QString>{QStringLiteral("Y101|2"), QStringLiteral("M101|2")}));
}
