/*
 * Shows the orders behind one summary figure in a window of their own and writes them to an Excel
 * or CSV file. openOrdersBehind reads them on the database thread, and its answer handler builds
 * and shows the window or raises the read's failure. The constructor fills the table and the
 * totals once from orders_; exportTo builds its file from the same orders_, not from the cells, so
 * the grouping on screen never reaches a file.
 */
#include "gui/OrdersWindow.h"

#include "base/Decimal.h"
#include "base/Exception.h"
#include "gui/ExportPrompt.h"
#include "report/Summary.h"
#include "session/SessionThread.h"
#include "uimodel/Dialogs.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace gui {

// The orders are moved into orders_, so everything below must read orders_, not the emptied
// parameter.
OrdersWindow::OrdersWindow(report::OrdersBehind orders, platform::Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), orders_(std::move(orders)), dialogs_(dialogs) {
    // A window of the main window's: closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(report::ordersTitle(orders_));
    resize(760, 520);
    auto* heading = new QLabel(report::ordersTitle(orders_), this);

    model_ = new QStandardItemModel(0, static_cast<int>(report::orderHeaders().size()), this);
    model_->setHorizontalHeaderLabels(report::orderHeaders());
    // Figures grouped in thousands with their decimal points lined up; the files keep the exact
    // numbers.
    const int places = report::quantityPlaces(orders_);
    for (const report::OrderLine& line : orders_.orders) {
        QList<QStandardItem*> items;
        const QStringList cells = report::orderShownCells(line, places);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            auto* item = new QStandardItem(cells[c]);
            item->setEditable(false);
            // Cells 0 to 3 keep the default left alignment; from cell 4 on they are figures. A
            // column added before the fourth shifts this limit.
            if (c >= 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        // The model takes ownership of the row's items, so nothing here deletes them.
        model_->appendRow(items);
    }
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setTabKeyNavigation(false);  // Tab leaves the table; the arrows move within it
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    // A total that is absent shows as "-", which keeps it apart from a real zero.
    const auto shown = [](const std::optional<platform::Decimal>& total, int totalPlaces) {
        return total ? platform::groupedNumber(*total, totalPlaces) : QStringLiteral("-");
    };
    totals_ = new QLabel(tr("合計　%n 筆　數量 %1　金額 %2", nullptr, static_cast<int>(orders_.orders.size()))
                             .arg(shown(orders_.quantity, places), shown(orders_.amount, 2)),
                         this);
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    exportExcel_ = new QPushButton(tr("匯出 Excel…"), this);
    exportCsv_ = new QPushButton(tr("匯出 CSV…"), this);
    connect(exportExcel_, &QPushButton::clicked, this, [this] { exportTo(QStringLiteral("xlsx")); });
    connect(exportCsv_, &QPushButton::clicked, this, [this] { exportTo(QStringLiteral("csv")); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(totals_, 1);
    buttons->addWidget(exportExcel_);
    buttons->addWidget(exportCsv_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
}

void OrdersWindow::exportTo(const QString& extension) {
    const report::ExportTable table = report::ordersExport(orders_);
    // Both values go in with one arg call, so a percent sign and digit within the sheet name is
    // not taken for the extension's place.
    const QString path = askExportPath(
        dialogs_, extension, QStringLiteral("訂單明細_%1.%2").arg(report::safeSheetName(table.sheetName), extension));
    // An empty path means there is no file to write, so the export ends without a message.
    if (path.isEmpty()) return;
    platform::guard(
        dialogs_,
        [&] {
            report::writeTable(table, path);
            // Reached only when writeTable has not thrown, so a failed export leaves the
            // remembered folder as it was.
            rememberExportFolder(path);
        },
        [] { return QStringLiteral("exporting the orders behind a figure"); });
}

QString openOrdersBehind(session::SessionThread& database, const report::FigureSource& source, QObject* owner,
                         platform::Dialogs& dialogs, std::unique_ptr<OrdersWindow>& window,
                         std::function<void()> answered) {
    // The source is copied into the request, but dialogs and window are held by reference: both
    // must still exist when the answer arrives.
    return database.ask<report::OrdersBehind>(
        owner, QStringLiteral("訂單明細"),
        [source](session::Session& session) { return session.readOrdersBehind(source); },
        [&dialogs, &window, answered = std::move(answered)](const session::Answer<report::OrdersBehind>& answer) {
            // Runs first and for a failed read too, so the caller's waiting state ends before a
            // failure box can open.
            if (answered) answered();
            platform::guard(
                dialogs,
                [&] {
                    if (answer.failed()) throw platform::Exception(answer.failure());
                    // The new window is built before the old one is destroyed; a failed read or a
                    // throwing constructor leaves the earlier window in place.
                    window = std::make_unique<OrdersWindow>(answer.result(), dialogs);
                    window->show();
                },
                [] { return QStringLiteral("the orders behind a figure"); });
        });
}

}  // namespace gui
