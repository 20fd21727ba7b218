#pragma once

#include "calendar/Period.h"
#include "session/Session.h"
#include "ui/Controls.h"

#include <QString>
#include <functional>

class QTabWidget;

namespace session {
class BatchRun;
class SessionThread;
struct SummaryFill;
}  // namespace session

namespace gui {

class SummaryActions;
class SummaryModel;
class TotalsLine;

// The main window: the period boxes, the job list with its run-all button, and the sales summary
// grid with its report button. Every database request goes to the session's thread; the answers
// come back as signals, so the window answers its events meanwhile.
//
// The controls are its own; each has an object name by its role (yearBox, monthBox, weekBox,
// weekFirstDay, weekLastDay, reportButton, jobList, runAllButton, stopButton, summaryPages,
// summaryGrid, totalsLine, statusLine, topPanel, summaryPanel), which desktop automation and the
// tests use.
class MainWindow : public platform::GuardedWindow {
    Q_OBJECT

  public:
    // Runs start-up on `database`, which outlives the window, and waits for it, as the window
    // always has: a failing step is shown before the window is. The database steps run while the
    // controls are built.
    MainWindow(session::SessionThread& database, platform::Dialogs& dialogs);
    ~MainWindow() override;

    // The database thread the window asks.
    session::SessionThread& database() const { return database_; }

    // What start-up read: today's date and week, and the company code of the login.
    const calendar::Today& today() const { return today_; }
    const QString& companyCode() const { return companyCode_; }

    // The summary on screen, which the grid shows.
    SummaryModel& summaryModel() const { return *summaryModel_; }
    // Export, print, attainment, trend and the orders behind a figure of the summary on screen.
    SummaryActions& summaryActions() const { return *summaryActions_; }

    // Whether the batch is running: from the run-all button until its last job has answered.
    bool batchRunning() const { return batch_ != nullptr; }

    // The window system's close of the window while a box blocks it: under a box of the batch it
    // is asked when that box has closed, as a close asked then is; under any other box nothing
    // happens, as ever.
    void closeAskedWhileBlocked() override;

  protected:
    // Closing during a batch asks whether to stop it, the batch held before its next job while the
    // question is open; the program never runs on without its window. A close asked while a job's
    // box is open is asked when that box has closed.
    void closeEvent(QCloseEvent* event) override;

  private:
    // Building the window, by concern.
    void createTopPanel();
    void createSummaryPage();
    void arrangeLayout();
    void setKeyboardOrder();
    void nameForScreenReaders();
    void bindEvents();
    void createSummaryActions();

    // Start-up: what the session's steps found, and the window's own steps between them.
    void showStartUp(const session::StartUp& startUp);
    void showDefaultPeriod(const calendar::DefaultPeriod& period);
    void showJobList(const session::StartUp& startUp);

    // The handlers of the specified events.
    void showWeekDates();
    void runAllJobs();
    void showReport();

    // The batch, as the window presents it: each job's code box before it runs, the status line,
    // the failure box of a job that has not stored its rows, the end. A close asked while one of
    // the boxes is open is asked when it has closed.
    void askAboutJob(const statistics::JobSpec& job);
    void showJobFailed();
    void stopBatch();
    void endBatch();
    // Shows a box of the batch through guard(); whether it was shown. A close asked while it is
    // open waits for it.
    bool showBatchBox(const std::function<void()>& show);
    // The close question during a batch, the batch held while it is open: yes stops the batch
    // (the running statement ends, as Stop ends it), no lets it go on. Whether the window closes.
    bool askToStopForClose();

    // The report: the grid emptied at once, filled when the summary arrives.
    void showFillStarted(const QString& queuedBehind);
    void showFill(const session::SummaryFill* fill, const QString& failure);

    // The period in the boxes, as a job or the report reads it when it runs.
    calendar::Period chosenPeriod() const;
    void setStatus(const QString& text);

    session::SessionThread& database_;
    calendar::Today today_;
    QString companyCode_;
    SummaryModel* summaryModel_ = nullptr;
    session::BatchRun* batch_ = nullptr;  // while it runs; a child of the window
    bool fillAfterBatch_ = false;  // the report button was pressed while the batch ran
    // Closing during a batch: a box of the batch is open (a job's code, a failure), a close was
    // asked while it was, the close question is open, the close has been agreed to.
    bool batchBoxOpen_ = false;
    bool closeAskedDuringBox_ = false;
    bool closeQuestionOpen_ = false;
    bool closeAgreed_ = false;
    QString waitingStatus_;        // the status line while a read waits, and what it said before
    QString statusBeforeWaiting_;

    // Controls, in the order the window creates them.
    platform::ResizeBar* topBar_ = nullptr;
    platform::ButtonFacePanel* topPanel_ = nullptr;
    QLabel* yearLabel_ = nullptr;
    QLabel* monthLabel_ = nullptr;
    QLabel* weekLabel_ = nullptr;
    QLabel* weekRangeLabel_ = nullptr;
    QLabel* jobListLabel_ = nullptr;
    platform::FittedLabel* weekFirstDay_ = nullptr;
    platform::FittedLabel* weekLastDay_ = nullptr;
    platform::SpinBox* monthBox_ = nullptr;
    platform::SpinBox* weekBox_ = nullptr;
    platform::TextBox* yearBox_ = nullptr;
    platform::OkButton* reportButton_ = nullptr;
    platform::PickList* jobList_ = nullptr;
    platform::OkButton* runAllButton_ = nullptr;
    platform::ButtonFacePanel* summaryPanel_ = nullptr;
    QTabWidget* summaryPages_ = nullptr;
    QWidget* summaryPage_ = nullptr;
    platform::ResizeBar* summaryBar_ = nullptr;
    platform::StringGrid* summaryGrid_ = nullptr;
    // Beside the specified controls: the Stop button, shown while the batch runs; the totals of
    // the last fill under the grid; the status line, shown when it has something to say.
    QPushButton* stopButton_ = nullptr;
    TotalsLine* totalsLine_ = nullptr;
    QLabel* statusLine_ = nullptr;
    SummaryActions* summaryActions_ = nullptr;
};

}  // namespace gui
