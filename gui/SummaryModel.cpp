#include "gui/SummaryModel.h"

#include "report/SummaryColumns.h"
#include "session/SessionThread.h"

#include <QMetaObject>

namespace gui {

SummaryModel::SummaryModel(session::SessionThread& database, QObject* parent)
    : GridCellsModel(parent), database_(database) {}

SummaryModel::~SummaryModel() = default;

int SummaryModel::gridColumnCount() const {
    return report::kColumnCount;
}

int SummaryModel::gridRowCount() const {
    return summary_ ? static_cast<int>(summary_->rows.size()) + 1 : 2;
}

QString SummaryModel::cell(int column, int row) const {
    if (column < 0 || column >= report::kColumnCount || row < 0 || row >= gridRowCount()) return {};
    if (row == 0) return headersShown_ ? report::headerTexts()[column] : QString();
    const auto shown = static_cast<size_t>(row - 1);
    return shown < shownRows_.size() ? report::cellText(shownRows_[shown], column) : QString();
}

QStringList SummaryModel::shownTotals() const {
    return summary_ ? report::shownTotals(*summary_) : QStringList();
}

void SummaryModel::fill(const calendar::Period& period) {
    const quint64 number = ++fillsAsked_;
    beginResetModel();
    summary_.reset();
    shownRows_.clear();
    stale_ = false;
    endResetModel();
    emit summaryChanged();
    const QString queuedBehind = database_.ask<session::SummaryFill>(
        this, QStringLiteral("查詢"), [period](session::Session& session) { return session.fillSummary(period); },
        [this, number](const session::Answer<session::SummaryFill>& answer) {
            if (number != fillsAsked_) return;  // a later fill has been asked
            if (answer.failed()) {
                showFill(nullptr, answer.failure());
            } else {
                const report::SummaryReading& reading = answer.result().reading;
                showFill(&answer.result(), reading.stoppedBy.value_or(QString()));
            }
        });
    emit fillStarted(queuedBehind);
}

void SummaryModel::showFill(const session::SummaryFill* fill, const QString& failure) {
    const report::SummaryReading* reading = fill ? &fill->reading : nullptr;
    beginResetModel();
    if (reading && reading->stoppedBy && !reading->summary.rows.empty()) {
        shownRows_.push_back(report::shownCells(reading->summary.rows.front()));
    } else if (reading && !reading->stoppedBy && !reading->summary.rows.empty()) {
        summary_ = reading->summary;
        headersShown_ = true;
        shownRows_.reserve(summary_->rows.size());
        for (const report::SummaryRow& row : summary_->rows) shownRows_.push_back(report::shownCells(row));
    }
    endResetModel();
    std::function<void()> waiting = std::exchange(afterRefill_, nullptr);
    if (summary_) emit summaryChanged();
    emit fillEnded(fill, failure);
    // The action that waited for the summary read again goes on with it, after the window has
    // shown the fill; without a summary it is dropped.
    if (summary_ && waiting) QMetaObject::invokeMethod(this, std::move(waiting), Qt::QueuedConnection);
}

void SummaryModel::jobStored(const statistics::JobSpec& job, const calendar::Period& ran) {
    if (summary_ && report::jobChangesSummary(summary_->title, job, ran)) stale_ = true;
}

void SummaryModel::targetsStored(int year) {
    if (summary_ && summary_->title.period.year() == year) stale_ = true;
}

void SummaryModel::whenCurrent(std::function<void(const report::Summary&)> action) {
    if (!summary_) return;
    if (!stale_) {
        action(*summary_);
        return;
    }
    // Never what the grid showed before the jobs: the period is read again, then the action.
    afterRefill_ = [this, action = std::move(action)] {
        if (summary_) action(*summary_);
    };
    const calendar::Period period = summary_->title.period;
    fill(period);
}

}  // namespace gui
