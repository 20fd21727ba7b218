#pragma once

#include "calendar/Period.h"
#include "db/Database.h"
#include "report/PeriodState.h"
#include "ui/Controls.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

class DataModule;
class TotalsLine;
class SummaryActions;
namespace report {
class OrderSummary;
}
namespace statistics {
struct JobSpec;
class JobRunner;
}  // namespace statistics

// The main window: the period boxes, the job list with its run-all button, and the sales summary
// grid with its report button. It owns today's date and the company code that start-up reads and
// hands them, with the data module's connections, to the jobs and the report.
class MainWindow : public platform::TForm {
  public:
    // Where the window takes today's date from; the system clock unless a test says otherwise.
    using Clock = std::function<QDate()>;

    // The window's queries run on the connections of `dataModule`, which outlives the window.
    MainWindow(DataModule& dataModule, platform::Dialogs& dialogs, Clock today = &QDate::currentDate);
    ~MainWindow() override;

    // Export, print and the attainment view of the summary the last fill found.
    SummaryActions& summaryActions() const { return *summaryActions_; }

    // What start-up read: today's date and week, and the company code of the login.
    const calendar::Today& today() const { return today_; }
    const QString& companyCode() const { return companyCode_; }

    // Controls, in the order the window creates them.
    platform::TSplitter* topSplitter;
    platform::TPanel* topPanel;
    platform::TLabel* yearLabel;
    platform::TLabel* monthLabel;
    platform::TLabel* weekLabel;
    platform::TLabel* weekRangeLabel;
    platform::TLabel* jobListLabel;
    platform::TStaticText* weekFirstDayText;
    platform::TStaticText* weekLastDayText;
    platform::TSpinEdit* monthSpin;
    platform::TSpinEdit* weekSpin;
    platform::TEdit* yearEdit;
    platform::TBitBtn* reportButton;
    platform::TComboBox* jobList;
    platform::TBitBtn* runAllButton;
    platform::TPanel* summaryPanel;
    platform::TPageControl* pages;
    QWidget* summaryPage;
    platform::TSplitter* summarySplitter;
    platform::TStringGrid* summaryGrid;

    // Beside the specified controls: the Stop button, shown while the batch runs, ends it after
    // the running job; the status line under the grid, shown when it has something to say, tells
    // the batch's progress and end and, after a fill, the state of the period's figures.
    QPushButton* stopButton;
    QLabel* statusLine;
    // The totals of the last fill that found rows, under the grid and aligned with its columns.
    TotalsLine* totalsLine;

    // Queries on the company connection: the jobs' statements, and the summary's.
    platform::Query* jobQuery;
    platform::Query* summaryQuery;

    // Event handlers.
    void startUp();
    void showWeekDates();
    void runAllJobs();
    void showReport();

    // Runs the job a code names (same length, letters without regard to case); false when the
    // code names none. Nothing but the nine jobs is reachable here.
    bool runJobByCode(const QString& code);

    // Whether the batch is running; the report button waits for it to end.
    bool batchRunning() const { return batchRunning_; }

  private:
    // Building the window, by concern.
    void createTopPanel();
    void createSummaryPage();
    void arrangeLayout();
    void setKeyboardOrder();
    void nameForScreenReaders();
    void createQueries();
    void bindEvents();
    void createSummaryActions();

    // Start-up steps, in the order startUp runs them.
    void loadLoginSettings();
    void initToday();
    void loadCurrentWeek();
    void showDefaultPeriod();
    void configureCompanyConnection();
    void configureSystemConnection();
    void loadJobList();

    // Report steps.
    void fillOrderSummary();
    void writeGridHeaders();

    // The list's jobs in order until its end or Stop, the progress in the status line.
    void runBatch();
    // Runs a job, its statements off the window's thread; whether it stored its figures.
    bool runJob(const statistics::JobSpec& job);
    // Shows the period's state in the status line and returns it; nothing when it cannot be read.
    std::vector<report::ColumnState> showPeriodState(const calendar::PeriodBoxes& boxes);
    void setStatus(const QString& text);
    // The company code and the period boxes as a job or the report reads them when it runs.
    calendar::PeriodBoxes periodBoxes() const;

    DataModule& dm_;
    Clock clock_;
    calendar::Today today_;
    QString companyCode_;
    SummaryActions* summaryActions_ = nullptr;  // export, print and attainment of the last fill
    QString startUpStep_;                       // the start-up step running, for the failure log
    std::unique_ptr<report::OrderSummary> summary_;
    std::unique_ptr<statistics::JobRunner> jobRunner_;
    platform::Query* periodStateQuery_ = nullptr;
    bool batchRunning_ = false;
    bool stopRequested_ = false;
    bool fillAfterBatch_ = false;  // the report button was pressed while the batch ran
};
