#pragma once

#include "Controls.h"
#include "Database.h"
#include "Period.h"

#include <QDate>
#include <functional>
#include <memory>

class TFDM;
class SummaryActions;
namespace report {
class OrderSummary;
}

// The main window.
class TForm1 : public platform::TForm {
  public:
    // Export, print and the attainment view of the summary the last fill found.
    SummaryActions& summaryActions() const { return *summaryActions_; }

    // Where the window takes today's date from; the system clock unless a test says otherwise.
    using Clock = std::function<QDate()>;

    // The data module FDM must exist: the window's queries run on its connections.
    explicit TForm1(platform::Dialogs& dialogs, Clock today = &QDate::currentDate);
    ~TForm1() override;

    // Controls, in the order the window creates them.
    platform::TSplitter* Splitter1;
    platform::TPanel* Panel1;
    platform::TLabel* Label1;
    platform::TLabel* Label2;
    platform::TLabel* Label3;
    platform::TLabel* Label4;
    platform::TLabel* Label5;
    platform::TStaticText* StaticText1;
    platform::TStaticText* StaticText2;
    platform::TSpinEdit* MSpinEdit;
    platform::TSpinEdit* WSpinEdit;
    platform::TEdit* Edit1;
    platform::TBitBtn* BitBtn2;
    platform::TComboBox* ComboBox1;
    platform::TBitBtn* BitBtn1;
    platform::TPanel* Panel2;
    platform::TPageControl* PageControl1;
    QWidget* TabSheet1;
    platform::TSplitter* Splitter3;
    platform::TStringGrid* StringGrid1;

    // Query components, all on the company connection.
    platform::TADOQuery* adoInSert;
    platform::TADOQuery* Qry_xx005;
    platform::TADOQuery* Qry_W101xx004;
    platform::TADOQuery* Qry_W102xx004;
    platform::TADOQuery* Qry_M101xx004;
    platform::TADOQuery* Qry_M102xx004;
    platform::TADOQuery* Qry_Y101xx004;
    platform::TADOQuery* Qry_Y102xx004;
    platform::TADOQuery* Qry_3Y101xx004;

    // Event handlers.
    void FormCreate();
    void WSpinEditChange();
    void BitBtn1Click();
    void BitBtn2Click();

    // The nine statistics jobs, found by code through RunJobByCode.
    void W101();
    void W102();
    void W103();
    void M101();
    void M102();
    void M103();
    void Y101();
    void Y102();
    void Y103();

    // Runs the job a code names (same length, letters without regard to case); false when the
    // code names none. Nothing but the nine jobs is reachable here.
    bool RunJobByCode(const QString& code);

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

    // Start-up steps, in the order the create handler runs them.
    void LoadLoginSettings();
    void InitToday();
    void LoadCurrentWeek();
    void ShowDefaultPeriod();
    void ConfigureCompanyConnection();
    void ConfigureSystemConnection();
    void LoadJobList();

    // Report steps.
    void FillOrderSummary();
    void WriteGridHeaders();

    void runJob(size_t index);
    // The company code and the period boxes as a job or the report reads them when it runs.
    calendar::PeriodBoxes periodBoxes() const;

    TFDM& dm_;
    Clock today_;
    SummaryActions* summaryActions_ = nullptr;  // export, print and attainment of the last fill
    QString startUpStep_;                       // the start-up step running, for the failure log
    std::unique_ptr<report::OrderSummary> summary_;
};

extern TForm1* Form1;
