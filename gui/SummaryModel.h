#pragma once

#include "calendar/Period.h"
#include "report/Summary.h"
#include "uimodel/GridModel.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace session {
class SessionThread;
struct SummaryFill;
}  // namespace session

namespace statistics {
struct JobSpec;
}

namespace gui {

// The summary on screen, with its one owner: the last fill's typed summary, its period, and whether
// a job has stored figures it shows since. The grid is its view and draws its texts from it
// (report::shownCells()); the totals, export, print, attainment and the trend read it.
//
// As a grid: row 0 the header row, written by the first fill that found salespeople and kept
// through later fills; then one row per salesperson of the last fill, or one empty row before a
// fill has found any, while a fill waits, after the no-data warning and after a failure. A fill
// stopped by a year that is no whole number shows what it read of its first salesperson.
class SummaryModel : public platform::GridCellsModel {
    Q_OBJECT

  public:
    // Fills read on `database`, which outlives the model.
    explicit SummaryModel(session::SessionThread& database, QObject* parent = nullptr);
    ~SummaryModel() override;

    // Reads the period's summary on the database thread: the salesperson rows are emptied at once
    // and filled when it arrives. A fill asked while another waits replaces it; only the last one
    // asked is shown.
    void fill(const calendar::Period& period);

    // The summary the last fill found; nothing before one did, while a fill waits, and after one
    // that found nothing or failed.
    const std::optional<report::Summary>& summary() const { return summary_; }
    // A job has stored figures the summary shows since it was read.
    bool stale() const { return stale_; }
    // A job stored figures for `ran`; the summary is stale when it shows them.
    void jobStored(const statistics::JobSpec& job, const calendar::Period& ran);
    // An import stored targets of `year`; the summary is stale when its annual targets are that
    // year's.
    void targetsStored(int year);

    // Runs `action` on the summary as stored now: at once, or once the summary's period has been
    // read again when a job has changed it. Nothing without a summary; dropped when the fill read
    // again finds nothing or fails.
    void whenCurrent(std::function<void(const report::Summary&)> action);

    // The totals row as the grid shows its figures (report::shownTotals()); empty without a summary.
    QStringList shownTotals() const;

    int gridColumnCount() const override;
    int gridRowCount() const override;
    QString cell(int column, int row) const override;

  signals:
    // A fill was asked; `queuedBehind` names what it waits for, or is empty.
    void fillStarted(const QString& queuedBehind);
    // The fill asked last has ended: with what it read, or with the database's message (`failure`
    // set and `fill` null). A fill stopped by the year brings both.
    void fillEnded(const session::SummaryFill* fill, const QString& failure);
    // summary() has changed.
    void summaryChanged();

  private:
    void showFill(const session::SummaryFill* fill, const QString& failure);

    session::SessionThread& database_;
    quint64 fillsAsked_ = 0;
    std::optional<report::Summary> summary_;
    // The salesperson rows as the grid shows them, written when the fill arrives (in the locale of
    // that moment): the summary's, or what a fill stopped by the year read of its first salesperson.
    std::vector<QStringList> shownRows_;
    bool headersShown_ = false;
    bool stale_ = false;
    std::function<void()> afterRefill_;  // the action that waits for the summary read again
};

}  // namespace gui
