/*
 * Shows the result of a dry run in one of two forms, settled at construction: the target rows with
 * an import button, or the faults with that button disabled. The window stores nothing itself.
 * Pressing import emits importAsked and leaves the window open for its owner to run the import,
 * while cancelling rejects the dialog.
 */
#include "gui/TargetsImportWindow.h"

#include "base/Decimal.h"
#include "base/Text.h"
#include "targets/TargetSheet.h"
#include "targets/TargetStore.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {

namespace {

// The measure a target row is of, and whether it is a month's (else the year's).
struct RowKind {
    targets::TargetMeasure measure = targets::TargetMeasure::Quantity;
    bool month = false;
};

// Recognises the job by its address, so row.job must point at the very objects monthJob() and
// annualJob() return. A job that matches none of them comes out as RowKind's defaults, the year's
// quantity.
RowKind kindOf(const targets::TargetRow& row) {
    for (targets::TargetMeasure measure : {targets::TargetMeasure::Quantity, targets::TargetMeasure::Amount}) {
        if (row.job == &targets::monthJob(measure)) return {measure, true};
        if (row.job == &targets::annualJob(measure)) return {measure, false};
    }
    return {};
}

}  // namespace

// `dryRun` and `names` are read here alone; the other methods work from the widgets. A single
// fault is enough to show the faults in place of the rows.
TargetsImportWindow::TargetsImportWindow(const QString& file, int year, const session::TargetsImport& dryRun,
                                         const std::map<QString, QString>& names, QWidget* parent)
    : QDialog(parent), faulty_(!dryRun.faults.isEmpty()) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("匯入目標"));
    const QString fileText = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    // tr() puts the count in for %n and takes it as an int. The faulty heading leaves out the
    // year, which a file that could not be read does not have.
    heading_ = new QLabel(
        faulty_ ? tr("%1\n%n 個錯誤，不會匯入任何目標；請修正檔案後再匯入。", nullptr,
                     static_cast<int>(dryRun.faults.size()))
                      .arg(fileText)
                : tr("%1\n%2 年：將匯入 %n 筆目標。", nullptr, static_cast<int>(dryRun.rows.size()))
                      .arg(fileText)
                      .arg(year),
        this);
    heading_->setWordWrap(true);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    table_ = new QTableWidget(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // Tab leaves the table for the buttons instead of stepping through its cells.
    table_->setTabKeyNavigation(false);
    // The items are handed to the table by setItem(), which owns them from then on.
    const auto item = [](const QString& text, bool right = false) {
        auto* cell = new QTableWidgetItem(text);
        if (right) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return cell;
    };
    if (faulty_) {
        table_->setColumnCount(1);
        table_->setHorizontalHeaderLabels({tr("錯誤（工作表、列、欄）")});
        table_->setRowCount(static_cast<int>(dryRun.faults.size()));
        for (int r = 0; r < table_->rowCount(); ++r) table_->setItem(r, 0, item(dryRun.faults[r]));
        table_->horizontalHeader()->setStretchLastSection(true);
        table_->setWordWrap(true);
    } else {
        table_->setColumnCount(6);
        table_->setHorizontalHeaderLabels(
            {tr("業務員代號"), tr("業務員名稱"), tr("項目"), tr("月份"), tr("年度"), tr("目標")});
        table_->setRowCount(static_cast<int>(dryRun.rows.size()));
        int r = 0;
        for (const targets::TargetRow& row : dryRun.rows) {
            const RowKind kind = kindOf(row);
            const auto name = names.find(row.code);
            table_->setItem(r, 0, item(platform::visibleText(row.code)));
            // A code that `names` does not have keeps its row, with the name left blank.
            table_->setItem(r, 1, item(name == names.end() ? QString() : platform::visibleText(name->second)));
            table_->setItem(r, 2, item(targets::measureWord(kind.measure)));
            table_->setItem(r, 3, item(kind.month ? tr("%1 月").arg(row.period) : tr("全年")));
            table_->setItem(r, 4, item(QString::number(year), true));
            // Shown with as many places as the value itself has, so the preview does not round
            // what would be stored.
            table_->setItem(r, 5, item(platform::groupedNumber(row.value, row.value.places()), true));
            ++r;
        }
    }
    // Columns before rows, since the height of a wrapped text depends on its column's width; the
    // window's width below is summed from these columns too.
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();

    import_ = new QPushButton(tr("匯入"), this);
    cancel_ = new QPushButton(tr("取消"), this);
    import_->setEnabled(!faulty_);
    // One of the two buttons is the default: Enter imports a file without faults and cancels a
    // faulty one.
    import_->setDefault(!faulty_);
    cancel_->setDefault(faulty_);
    connect(import_, &QPushButton::clicked, this, &TargetsImportWindow::importAsked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(import_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);

    // As wide as the table wants, within what a small screen (1366 x 768) leaves.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen to ask, the size falls back on the small one.
    const QSize room = screen ? screen->availableSize() : QSize(1366, 728);
    int width = table_->verticalHeader()->width() + 2 * table_->frameWidth() + 40;
    for (int c = 0; c < table_->columnCount(); ++c) width += table_->columnWidth(c);
    // On a screen 1366 wide, a table wanting 300 gets 560, one wanting 700 gets 700 and one
    // wanting 1500 stops at 1100. With 728 pixels of height available, the window is 560 high.
    resize(std::min({std::max(width, 560), room.width() - 40, 1100}), std::min(room.height() - 80, 560));
}

// A cell without an item gives an empty text, so the list has one text per column even for a row
// outside the table.
QStringList TargetsImportWindow::rowTexts(int row) const {
    QStringList texts;
    for (int c = 0; c < table_->columnCount(); ++c) {
        const QTableWidgetItem* cell = table_->item(row, c);
        texts << (cell ? cell->text() : QString());
    }
    return texts;
}

// Passing false brings back the import button for a file without faults alone, so an import that
// failed can be tried again.
void TargetsImportWindow::setImporting(bool importing) {
    import_->setEnabled(!importing && !faulty_);
    cancel_->setEnabled(!importing);
}

}  // namespace gui
