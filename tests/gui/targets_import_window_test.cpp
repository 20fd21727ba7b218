// The targets from the window: a file previewed by a dry run, its rows or its faults, stored only by
// "匯入"; and the year's template as the command line writes it.
#include "gui/SummaryActions.h"
#include "gui/TargetsImportWindow.h"
#include "report/SummaryExport.h"
#include "session/Session.h"
#include "support/WindowOnDatabases.h"
#include "targets/TargetFile.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <string_view>

namespace {

// The window on company C01 with the summary of 2005 filled: S01 and S02, S01 with an annual
// quantity target the ERP made itself.
class TargetsWindow : public WindowOnDatabases {
  public:
    TargetsWindow() {
        addWeek(25, QStringLiteral("20050612"), QStringLiteral("20050618"));
        start(QDate(2005, 6, 15));
        sql(QStringLiteral("INSERT INTO CMSMV VALUES ('S01', '陳大文'), ('S02', '林小美')"));
        sql(QStringLiteral("INSERT INTO FADMXX VALUES ('C01', '1', 'W101', '2005', 3, 12, 'S01', ''), "
                           "('C01', '1', 'W101', '2005', 3, 7, 'S02', ''), "
                           "('C01', '3', 'Y101', '2005', 94, 2000000, 'S01', '')"));
        form->show();
        controls->yearBox->setText(QStringLiteral("2005"));
        controls->weekBox->setText(QStringLiteral("3"));
        controls->monthBox->setText(QStringLiteral("2"));
        press(controls->reportButton);
        if (!dialogs.shown.isEmpty() || !form->summaryModel().summary()) throw std::runtime_error("no summary");
    }

    QString file(const char* name, const char* content) const {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) < 0) throw std::runtime_error("cannot write");
        return path;
    }
    // The target rows imports stored: stamped ones.
    std::vector<QString> importedRows() const {
        return dbs.rows(dbs.companyPath(),
                        QStringLiteral("SELECT XX005, XX001, XX003, XX004, XX006 FROM FADMXX "
                                       "WHERE XX000 = '3' AND XX006 <> '' ORDER BY XX005, XX001, XX003"));
    }
    // Asks to import `path` and waits for the preview.
    gui::TargetsImportWindow* preview(const QString& path) {
        dialogs.openPath = path;
        form->summaryActions().importTargetsAction()->trigger();
        if (!settle()) throw std::runtime_error("the window did not become idle");
        return form->summaryActions().targetsImportWindow();
    }
    // With SALESSTATS_SHOTS naming a folder, a picture of the window there, to look at.
    static void shoot(QWidget& window, const char* name) {
        const QString folder = qEnvironmentVariable("SALESSTATS_SHOTS");
        if (!folder.isEmpty()) window.grab().save(QDir(folder).filePath(QString::fromUtf8(name) + QStringLiteral(".png")));
    }

    QTemporaryDir dir;
};

constexpr const char* kGoodCsv =
    "年度,業務員代號,數量一月,數量二月,數量年目標,金額年目標\n"
    "2005,S01,120.5,10,,3000.25\n"
    "2005,S02,,,200,\n";

// A good file: the preview lists the rows a dry run would store and stores nothing; "匯入" stores
// them under one stamp, all or none, says so on the status line and marks the summary of that
// year stale.
TEST(TargetsImportWindow, APreviewedFileIsStoredByImport) {
    TargetsWindow w;
    const std::vector<QString> before = w.importedRows();
    gui::TargetsImportWindow* preview = w.preview(w.file("good.csv", kGoodCsv));
    ASSERT_NE(preview, nullptr) << w.dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(w.dialogs.shown.value(0), QStringLiteral("open|匯入目標|目標檔 (*.xlsx *.csv)"));
    EXPECT_TRUE(preview->isVisible());
    const std::vector<QStringList> expected = {
        {"S01", "陳大文", "數量", "1 月", "2005", "120.5"}, {"S01", "陳大文", "數量", "2 月", "2005", "10"},
        {"S01", "陳大文", "數量", "全年", "2005", "130.5"}, {"S01", "陳大文", "金額", "全年", "2005", "3,000.25"},
        {"S02", "林小美", "數量", "全年", "2005", "200"},
    };
    ASSERT_EQ(preview->table()->rowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < preview->table()->rowCount(); ++r) EXPECT_EQ(preview->rowTexts(r), expected[r]) << r;
    EXPECT_TRUE(preview->importButton()->isEnabled());
    EXPECT_EQ(w.importedRows(), before);
    w.shoot(*preview, "preview-rows");

    // The database refuses a row half-way: the failure is shown, nothing is stored, and the preview
    // stays to try again.
    w.sql(QStringLiteral("CREATE TRIGGER REFUSE_Y102 BEFORE INSERT ON FADMXX WHEN NEW.XX001 = 'Y102' "
                         "BEGIN SELECT RAISE(ABORT, 'annual amounts are refused'); END"));
    w.dialogs.shown.clear();
    preview->importButton()->click();
    ASSERT_TRUE(w.settle());
    ASSERT_EQ(w.dialogs.shown.size(), 1);
    EXPECT_TRUE(w.dialogs.shown[0].startsWith(QStringLiteral("failure||")) &&
                w.dialogs.shown[0].contains(QStringLiteral("annual amounts are refused")))
        << w.dialogs.shown[0].toStdString();
    EXPECT_EQ(w.importedRows(), before);
    EXPECT_FALSE(w.form->summaryModel().stale());
    EXPECT_TRUE(preview->isVisible() && preview->importButton()->isEnabled());
    w.sql(QStringLiteral("DROP TRIGGER REFUSE_Y102"));

    preview->importButton()->click();
    ASSERT_TRUE(w.settle());
    const std::vector<QString> stored = w.importedRows();
    ASSERT_EQ(stored.size(), expected.size()) << w.dialogs.shown.join(u'\n').toStdString();
    const QString stamp = stored[0].section(u'|', 4);
    EXPECT_FALSE(stamp.isEmpty());
    for (const QString& row : stored) EXPECT_EQ(row.section(u'|', 4), stamp) << row.toStdString();
    EXPECT_EQ(stored[0].section(u'|', 0, 3), QStringLiteral("S01|M101|1|120.5"));
    EXPECT_EQ(w.controls->statusLine->text(), QStringLiteral("已匯入 5 筆目標（2005 年）"));
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(w.form->summaryModel().stale());
}

// A file with a fault: the preview names the cell, "匯入" is not offered and nothing is stored; a
// preview cancelled stores nothing either.
TEST(TargetsImportWindow, FaultsAndCancelStoreNothing) {
    TargetsWindow w;
    const std::vector<QString> before = w.importedRows();
    const struct {
        const char* file;
        const char* content;
        const char* fault;
    } cases[] = {
        // Found in the file, on the window's thread.
        {"bad.csv", "年度,業務員代號,數量一月\n2005,S01,12x\n", "File bad.csv, row 2, column 數量一月"},
        // Found by the dry run: a salesperson the company does not know.
        {"stranger.csv", "年度,業務員代號,數量一月\n2005,S01,1\n2005,S99,2\n", "S99"},
        {"empty.xlsx", "", "empty.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        w.dialogs.shown.clear();
        gui::TargetsImportWindow* preview = w.preview(w.file(c.file, c.content));
        ASSERT_NE(preview, nullptr) << w.dialogs.shown.join(u'\n').toStdString();
        ASSERT_GE(preview->table()->rowCount(), 1);
        EXPECT_TRUE(preview->rowTexts(0).value(0).contains(QString::fromUtf8(c.fault)))
            << preview->rowTexts(0).join(u'|').toStdString();
        EXPECT_FALSE(preview->importButton()->isEnabled());
        if (std::string_view(c.file) == "bad.csv") w.shoot(*preview, "preview-faults");
        preview->importButton()->click();
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.importedRows(), before);
        preview->cancelButton()->click();
        EXPECT_FALSE(preview->isVisible());
    }

    gui::TargetsImportWindow* preview = w.preview(w.file("good.csv", kGoodCsv));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->importButton()->isEnabled());
    preview->cancelButton()->click();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.importedRows(), before);
    EXPECT_FALSE(w.form->summaryModel().stale());

    // The user cancels the question for a file: no preview.
    w.dialogs.openPath.clear();
    w.form->summaryActions().importTargetsAction()->trigger();
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.form->summaryActions().targetsImportWindow()->isVisible());
}

// The template of the summary's year is the command line's: the session's template through the
// same table writer, cell for cell, with the ERP's annual target of S01 in it.
TEST(TargetsImportWindow, TheTemplateIsTheCommandLines) {
    TargetsWindow w;
    w.dialogs.savePath = w.dir.filePath(QStringLiteral("window"));
    w.form->summaryActions().targetsTemplateAction()->trigger();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.dialogs.shown, QStringList{QStringLiteral("save|匯出 Excel|Excel (*.xlsx)")});
    const QString written = w.dialogs.savePath + QStringLiteral(".xlsx");
    EXPECT_EQ(w.controls->statusLine->text(), QStringLiteral("已儲存：") + QDir::toNativeSeparators(written));

    session::Session cli(w.deployment(), QDate(2005, 6, 15));
    ASSERT_EQ(cli.startUp({false, false, false}).failedStep, session::StartUpStep::Done);
    const QString theirs = w.dir.filePath(QStringLiteral("cli.xlsx"));
    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report::tableXlsx(cli.targetsTemplate(2005)));
    file.close();

    const auto cells = [](const QString& path) {
        QStringList texts;
        for (const targets::SheetCell& c : targets::readTargetFile(path).cells)
            texts << QStringLiteral("%1:%2:%3").arg(c.row).arg(c.column).arg(c.text);
        return texts;
    };
    const QStringList mine = cells(written);
    EXPECT_EQ(mine, cells(theirs));
    EXPECT_TRUE(mine.filter(QStringLiteral(":2000000")).size() == 1) << mine.join(u'\n').toStdString();
    EXPECT_TRUE(mine.contains(QStringLiteral("2:2:S01")) || mine.contains(QStringLiteral("3:2:S01")))
        << mine.join(u'\n').toStdString();
}

// Offered only with a summary that names its year.
TEST(TargetsImportWindow, OfferedWithASummaryOfAYear) {
    TargetsWindow w;
    gui::SummaryActions& actions = w.form->summaryActions();
    for (QAction* action : {actions.importTargetsAction(), actions.targetsTemplateAction()})
        EXPECT_TRUE(action->isEnabled() && action->isVisible()) << action->text().toStdString();
    w.form->resize(1366, 700);
    ASSERT_TRUE(w.settle());
    w.shoot(*w.form, "main-window-actions");
    w.controls->yearBox->setText(QStringLiteral("20O5"));
    press(w.controls->reportButton);
    for (QAction* action : {actions.importTargetsAction(), actions.targetsTemplateAction()})
        EXPECT_FALSE(action->isEnabled() || action->isVisible()) << action->text().toStdString();
}

}  // namespace
