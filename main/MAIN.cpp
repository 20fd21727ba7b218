#include "MAIN.h"

#include "C1Const.h"
#include "DM.h"
#include "Dialogs.h"
#include "JobList.h"
#include "Jobs.h"
#include "LoginSettings.h"
#include "OrderSummary.h"
#include "Period.h"
#include "SummaryActions.h"
#include "SummaryTable.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <stdexcept>

TForm1* Form1 = nullptr;

namespace {

template <class T, class... Args>
T* placed(QWidget* parent, int left, int top, int width, int height, Args&&... args) {
    auto* control = new T(parent, std::forward<Args>(args)...);
    control->setGeometry(left, top, width, height);
    return control;
}

TFDM& dataModule() {
    if (!FDM) throw std::logic_error("the data module is created before the main window");
    return *FDM;
}

// A one-off query of start-up on the system connection; like every query start-up creates, it
// belongs to the application object and stays allocated until the process ends.
platform::TADOQuery* systemQuery(TFDM& dm) {
    auto* query = new platform::TADOQuery(QCoreApplication::instance());
    query->setConnection(dm.PUB_DS);
    return query;
}

}  // namespace

TForm1::TForm1(platform::Dialogs& dialogs, Clock today)
    : TForm(dialogs), dm_(dataModule()), today_(std::move(today)) {
    if (!Form1) Form1 = this;
    setWindowTitle(QStringLiteral("Form1"));
    setFont(platform::windowFont());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    move(176, 263);
    resize(687, 530);
    createTopPanel();
    createSummaryPage();
    arrangeLayout();
    setKeyboardOrder();
    nameForScreenReaders();
    createQueries();
    bindEvents();
    createSummaryActions();
    guard([this] { FormCreate(); }, [this] { return QStringLiteral("start-up, ") + startUpStep_; });
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building the window

void TForm1::createTopPanel() {
    const QFont large = platform::largeFont();
    Panel1 = new platform::TPanel(this);
    Panel1->setFixedHeight(72);
    Splitter1 = new platform::TSplitter(this, Panel1);
    Label1 = new platform::TLabel(Panel1, QStringLiteral("年："), large, 16, 14);
    Label2 = new platform::TLabel(Panel1, QStringLiteral("月："), large, 104, 13);
    Label3 = new platform::TLabel(Panel1, QStringLiteral("週："), large, 200, 10);
    Label4 = new platform::TLabel(Panel1, QStringLiteral("~"), large, 360, 11);
    Label5 = new platform::TLabel(Panel1, QStringLiteral("Batch_資料"), large, 17, 41);
    StaticText1 = new platform::TStaticText(Panel1, QStringLiteral("StaticText1"), 288, 15, 58, 17);
    StaticText2 = new platform::TStaticText(Panel1, QStringLiteral("StaticText2"), 374, 15, 58, 17);
    MSpinEdit = placed<platform::TSpinEdit>(Panel1, 137, 7, 51, 29);
    WSpinEdit = placed<platform::TSpinEdit>(Panel1, 233, 8, 51, 29);
    for (platform::TSpinEdit* box : {MSpinEdit, WSpinEdit}) {
        box->setFont(large);
        box->setMinValue(1);
        box->setMaxValue(53);
        box->setText(QStringLiteral("1"));
    }
    Edit1 = placed<platform::TEdit>(Panel1, 49, 7, 51, 27);
    Edit1->setFont(large);
    BitBtn2 = placed<platform::TBitBtn>(Panel1, 496, 8, 75, 25);
    ComboBox1 = placed<platform::TComboBox>(Panel1, 97, 39, 196, 27);
    ComboBox1->setFont(large);
    ComboBox1->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 19px; }"));
    BitBtn1 = placed<platform::TBitBtn>(Panel1, 295, 39, 41, 25);
}

void TForm1::createSummaryPage() {
    Panel2 = new platform::TPanel(this);
    PageControl1 = new platform::TPageControl(Panel2);
    TabSheet1 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("訂單(新模具)"));
    StringGrid1 = new platform::TStringGrid(TabSheet1, 9, 2);
    Splitter3 = new platform::TSplitter(TabSheet1, nullptr);
    // Figures stand right-aligned, as figures do; their texts stay as the fill writes them.
    for (int column = report::kFirstFigureColumn; column < report::kColumnCount; ++column)
        StringGrid1->cells().setColumnAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

void TForm1::arrangeLayout() {
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(Splitter3);
    page->addWidget(StringGrid1, 1);
    auto* lower = new QVBoxLayout(Panel2);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->addWidget(PageControl1);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(Panel1);
    window->addWidget(Splitter1);
    window->addWidget(Panel2, 1);
}

// Keyboard order within the top panel; the date labels take no focus.
void TForm1::setKeyboardOrder() {
    QWidget::setTabOrder(MSpinEdit, WSpinEdit);
    QWidget::setTabOrder(WSpinEdit, Edit1);
    QWidget::setTabOrder(Edit1, BitBtn2);
    QWidget::setTabOrder(BitBtn2, ComboBox1);
    QWidget::setTabOrder(ComboBox1, BitBtn1);
    QWidget::setTabOrder(BitBtn1, StringGrid1);
}

// Names for screen readers and desktop automation.
void TForm1::nameForScreenReaders() {
    // A label's buddy is what a screen reader reads it with; no caption has a mnemonic, so nothing
    // changes at the keyboard.
    Label1->setBuddy(Edit1);
    Label2->setBuddy(MSpinEdit);
    Label3->setBuddy(WSpinEdit);
    Edit1->setAccessibleName(QStringLiteral("年"));
    MSpinEdit->setAccessibleName(QStringLiteral("月"));
    MSpinEdit->editor()->setAccessibleName(QStringLiteral("月"));
    WSpinEdit->setAccessibleName(QStringLiteral("週"));
    WSpinEdit->editor()->setAccessibleName(QStringLiteral("週"));
    ComboBox1->setAccessibleName(QStringLiteral("Batch_資料"));
    StringGrid1->setAccessibleName(QStringLiteral("訂單(新模具)"));
    BitBtn1->setAccessibleName(QStringLiteral("OK"));
    BitBtn1->setAccessibleDescription(
        QStringLiteral("執行清單中全部的統計作業 (run every listed statistics job)"));
    BitBtn2->setAccessibleName(QStringLiteral("OK"));
    BitBtn2->setAccessibleDescription(QStringLiteral("查詢業務銷售統計表 (fill the sales summary grid)"));
}

// The window's query components, all on the company connection.
void TForm1::createQueries() {
    auto query = [this] {
        auto* q = new platform::TADOQuery(this);
        q->setConnection(dm_.PUB_DB);
        return q;
    };
    adoInSert = query();
    Qry_xx005 = query();
    Qry_W101xx004 = query();
    Qry_W102xx004 = query();
    Qry_M101xx004 = query();
    Qry_M102xx004 = query();
    Qry_Y101xx004 = query();
    Qry_Y102xx004 = query();
    Qry_3Y101xx004 = query();
    // The summary reads the salesperson list and every figure in one statement on Qry_xx005; the
    // seven per-column query components stay, idle, as the window has always declared them.
    summary_ = std::make_unique<report::OrderSummary>(StringGrid1->cells(), *Qry_xx005);
}

// The four handled events. Both OK buttons are marked default; Enter in the year, month or week
// box presses the report button, the first of them, which only reads.
void TForm1::bindEvents() {
    WSpinEdit->OnChange = guarded([this] { WSpinEditChange(); }, QStringLiteral("week labels"));
    BitBtn1->OnClick = guarded([this] { BitBtn1Click(); }, QStringLiteral("batch run"));
    BitBtn2->OnClick = guarded([this] { BitBtn2Click(); }, QStringLiteral("report"));
}

void TForm1::createSummaryActions() {
    summaryActions_ = new SummaryActions(*this, *StringGrid1, dialogs(), today_);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TForm1::FormCreate() {
    static constexpr std::pair<const char*, void (TForm1::*)()> kSteps[] = {
        {"LoadLoginSettings", &TForm1::LoadLoginSettings},
        {"InitToday", &TForm1::InitToday},
        {"ShowDefaultPeriod", &TForm1::ShowDefaultPeriod},
        {"ConfigureCompanyConnection", &TForm1::ConfigureCompanyConnection},
        {"ConfigureSystemConnection", &TForm1::ConfigureSystemConnection},
        {"LoadJobList", &TForm1::LoadJobList},
    };
    for (const auto& [name, step] : kSteps) {
        startUpStep_ = QLatin1String(name);  // names the step in the failure log
        (this->*step)();
    }
}

void TForm1::LoadLoginSettings() {
    CompanyCode = settings::readLoginSettings(dm_.deployment().windowsDirectory).mb001;
}

void TForm1::InitToday() {
    calendar::setToday(today_());
    LoadCurrentWeek();
    WSpinEditChange();
}

void TForm1::LoadCurrentWeek() {
    CurWeek = static_cast<quint16>(calendar::lookUpCurrentWeek(*systemQuery(dm_), TodayText));
}

void TForm1::ShowDefaultPeriod() {
    Edit1->setTextChecked(QString::number(CurYear));
    MSpinEdit->setValue(CurMonth);
    MSpinEdit->setMinValue(1);
    MSpinEdit->setMaxValue(CurMonth);
    const qint32 lastWeek = static_cast<qint32>(CurWeek) - 1;
    WSpinEdit->setValue(lastWeek);
    WSpinEdit->setMinValue(1);
    WSpinEdit->setMaxValue(lastWeek);
}

void TForm1::ConfigureCompanyConnection() {
    dm_.configureCompany(CompanyCode);
}

void TForm1::ConfigureSystemConnection() {
    dm_.configureSystem(CompanyCode);
}

void TForm1::LoadJobList() {
    statistics::loadJobItems(*systemQuery(dm_), [this](const QString& item) { ComboBox1->addItem(item); });
    if (ComboBox1->itemCount() > 0) ComboBox1->setItemIndex(0);
}

// ---------------------------------------------------------------------------------------------
// Week labels

void TForm1::WSpinEditChange() {
    const QDate first = C1Const::WeekStartDate(CurYear, WSpinEdit->Value());
    StaticText1->setCaption(calendar::labelText(first));
    StaticText2->setCaption(calendar::labelText(first.addDays(6)));
}

// ---------------------------------------------------------------------------------------------
// Statistics jobs and the batch run

calendar::PeriodBoxes TForm1::periodBoxes() const {
    return {Edit1->Text(), WSpinEdit->Value(), MSpinEdit->Value()};
}

// A job shows its code, then reads the boxes (a year typed while the code is shown counts), runs
// its statements and shows the failure box when it has not stored its rows.
void TForm1::runJob(size_t index) {
    const statistics::JobSpec& job = statistics::jobTable()[index];
    dialogs().showMessage(QLatin1String(job.code));
    const statistics::JobOutcome outcome = statistics::runJob(job, {CompanyCode, periodBoxes()}, *adoInSert);
    if (!outcome.stored)
        dialogs().messageBox(QString::fromUtf8(statistics::kFailureText),
                             QString::fromUtf8(statistics::kFailureCaption));
}

void TForm1::W101() {
    runJob(0);
}
void TForm1::W102() {
    runJob(1);
}
void TForm1::W103() {
    runJob(2);
}
void TForm1::M101() {
    runJob(3);
}
void TForm1::M102() {
    runJob(4);
}
void TForm1::M103() {
    runJob(5);
}
void TForm1::Y101() {
    runJob(6);
}
void TForm1::Y102() {
    runJob(7);
}
void TForm1::Y103() {
    runJob(8);
}

bool TForm1::RunJobByCode(const QString& code) {
    static constexpr void (TForm1::*kJobs[])() = {&TForm1::W101, &TForm1::W102, &TForm1::W103,
                                                  &TForm1::M101, &TForm1::M102, &TForm1::M103,
                                                  &TForm1::Y101, &TForm1::Y102, &TForm1::Y103};
    const auto index = statistics::findJob(code);
    if (!index) return false;
    (this->*kJobs[*index])();
    return true;
}

void TForm1::BitBtn1Click() {
    const auto count = static_cast<quint16>(std::min(ComboBox1->itemCount(), statistics::kMaxJobListItems));
    for (quint16 i = 0; i < count; ++i) RunJobByCode(statistics::itemCode(ComboBox1->item(i)));
}

// ---------------------------------------------------------------------------------------------
// Report

void TForm1::BitBtn2Click() {
    if (PageControl1->ActivePageIndex() == 0) FillOrderSummary();
}

void TForm1::FillOrderSummary() {
    summaryActions_->setSummary(std::nullopt);  // nothing to export until a fill has found rows
    const calendar::PeriodBoxes boxes = periodBoxes();
    if (summary_->fill(CompanyCode, boxes) == report::FillResult::NoData) {
        dialogs().warningIgnore(QString::fromUtf8(report::kNoDataText));
        return;
    }
    maximize();
    WriteGridHeaders();
    // Wide enough to read every figure, not so wide that one long name hides the rest.
    constexpr int kWidestColumn = 320;
    StringGrid1->fitColumnsToContents(kWidestColumn);
    summaryActions_->setSummary(
        report::summaryFromGrid(StringGrid1->cells(), report::summaryTitle(CompanyCode, boxes)));
}

void TForm1::WriteGridHeaders() {
    if (PageControl1->ActivePageIndex() == 0) summary_->writeGridHeaders();
}
