#pragma once

#include "calendar/Period.h"
#include "gui/MainWindow.h"
#include "gui/SummaryModel.h"
#include "session/SessionThread.h"
#include "settings/LoginSettings.h"
#include "support/RecordingDialogs.h"
#include "support/TestDatabase.h"
#include "support/TestInstallation.h"
#include "ui/Controls.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <stdexcept>

// The main window's controls, found by their object names.
struct MainWindowControls {
    explicit MainWindowControls(gui::MainWindow& window)
        : topPanel(find<QWidget>(window, "topPanel")),
          summaryPanel(find<QWidget>(window, "summaryPanel")),
          yearBox(find<platform::TextBox>(window, "yearBox")),
          monthBox(find<platform::SpinBox>(window, "monthBox")),
          weekBox(find<platform::SpinBox>(window, "weekBox")),
          weekFirstDay(find<QLabel>(window, "weekFirstDay")),
          weekLastDay(find<QLabel>(window, "weekLastDay")),
          reportButton(find<QPushButton>(window, "reportButton")),
          jobList(find<platform::PickList>(window, "jobList")),
          runAllButton(find<QPushButton>(window, "runAllButton")),
          stopButton(find<QPushButton>(window, "stopButton")),
          summaryPages(find<QTabWidget>(window, "summaryPages")),
          summaryGrid(find<platform::StringGrid>(window, "summaryGrid")),
          statusLine(find<QLabel>(window, "statusLine")) {}

    template <class T>
    static T* find(gui::MainWindow& window, const char* name) {
        T* control = window.findChild<T*>(QLatin1String(name));
        if (!control) throw std::runtime_error(std::string("the window has no ") + name);
        return control;
    }

    QStringList jobItems() const {
        QStringList items;
        for (int i = 0; i < jobList->count(); ++i) items << jobList->itemText(i);
        return items;
    }
    // The summary grid's cells, as it shows them.
    const platform::GridCellsModel& grid() const { return summaryGrid->cells(); }

    QWidget* topPanel;
    QWidget* summaryPanel;
    platform::TextBox* yearBox;
    platform::SpinBox* monthBox;
    platform::SpinBox* weekBox;
    QLabel* weekFirstDay;
    QLabel* weekLastDay;
    QPushButton* reportButton;
    platform::PickList* jobList;
    QPushButton* runAllButton;
    QPushButton* stopButton;
    QTabWidget* summaryPages;
    platform::StringGrid* summaryGrid;
    QLabel* statusLine;
};

// Handles the window's events until it has nothing asked of the database thread left, and no
// batch runs: what a user sees once the window is idle. False after `seconds`.
inline bool settle(session::SessionThread& database, const gui::MainWindow* window = nullptr,
                   int seconds = 60) {
    QElapsedTimer timer;
    timer.start();
    const auto idle = [&] { return !database.busy() && !(window && window->batchRunning()); };
    for (;;) {
        QCoreApplication::processEvents();
        if (idle()) return true;
        const qint64 left = seconds * 1000 - timer.elapsed();
        if (left <= 0) return false;
        // Every answer ends with busyChanged(false) once nothing more is asked.
        QEventLoop loop;
        QObject::connect(&database, &session::SessionThread::busyChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(static_cast<int>(std::min<qint64>(left, 1000)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Clicks a button of the main window and waits until the window is idle; throws past a minute.
inline void press(QPushButton* button) {
    auto* window = qobject_cast<gui::MainWindow*>(button->window());
    if (!window) throw std::runtime_error("not a button of the main window");
    button->click();
    if (!settle(window->database(), window)) throw std::runtime_error("the window did not become idle");
}

// Runs one job as the run-all button runs each job of the list, and waits until the window is
// idle: the list holds that job's item alone meanwhile, and its own items again afterwards.
inline void runJobFromTheWindow(MainWindowControls& controls, const QString& code) {
    const QStringList items = controls.jobItems();
    const int current = controls.jobList->currentIndex();
    controls.jobList->clear();
    controls.jobList->appendItem(code + QStringLiteral("_"));
    press(controls.runAllButton);
    controls.jobList->clear();
    for (const QString& item : items) controls.jobList->appendItem(item);
    controls.jobList->setCurrentIndex(current);
}

// The one fixture of the window tests: the database thread and the main window started on
// embedded test databases (system.db and C01.db in a temporary folder, "Lonin.Ini" naming company
// C01 in its "windows" folder) on a fixed date, every box recorded.
class WindowOnDatabases {
  public:
    WindowOnDatabases() { setCompanyCode("C01"); }
    ~WindowOnDatabases() {
        controls.reset();
        form.reset();
        database.reset();
    }

    void setCompanyCode(const QByteArray& code) const { writeLoginSettings(dbs, code); }

    // A calendar row: week `week` from `first` to `last` (yyyymmdd).
    void addWeek(int week, const QString& first, const QString& last) const {
        dbs.exec(dbs.systemPath(),
                 QStringLiteral("INSERT INTO FCMSDT (DT002, DT003, DT004) VALUES (?, ?, ?)"),
                 {week, first, last});
    }
    void addJobRow(const QVariant& fl000, const QVariant& fl001, const QVariant& fl002) const {
        dbs.exec(dbs.systemPath(),
                 QStringLiteral("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES (?, ?, ?)"),
                 {fl000, fl001, fl002});
    }
    // Runs SQL on the company database C01.
    void sql(const QString& statement, const std::vector<QVariant>& values = {}) const {
        dbs.exec(dbs.companyPath(), statement, values);
    }

    settings::DeploymentSettings deployment() const { return embeddedDeployment(dbs); }

    // Starts the database thread and the window; start-up runs on `today`. `companySetup` is
    // applied to the company connection when the session makes it (a gate, a counter, a shorter
    // time-out).
    gui::MainWindow& start(const QDate& today, const settings::DeploymentSettings& s,
                           session::ConnectionSetup companySetup = {}) {
        controls.reset();
        form.reset();
        database.reset();
        database = std::make_unique<session::SessionThread>(s, today, std::move(companySetup));
        form = std::make_unique<gui::MainWindow>(*database, dialogs);
        controls = std::make_unique<MainWindowControls>(*form);
        return *form;
    }
    gui::MainWindow& start(const QDate& today, session::ConnectionSetup companySetup = {}) {
        return start(today, deployment(), std::move(companySetup));
    }

    // Waits until the window is idle (see settle()); false past the time given.
    bool settle(int seconds = 60) { return ::settle(*database, form.get(), seconds); }

    TestDatabases dbs;
    RecordingDialogs dialogs;
    std::unique_ptr<session::SessionThread> database;
    std::unique_ptr<gui::MainWindow> form;
    std::unique_ptr<MainWindowControls> controls;
};

// The controls of a window, found afresh.
inline MainWindowControls controlsOf(gui::MainWindow& window) {
    return MainWindowControls(window);
}
