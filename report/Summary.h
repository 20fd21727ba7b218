#pragma once

// The sales summary as data: per salesperson the code, the name and the stored figures of the
// chosen periods, exact. The grid draws its texts from it; export, print, totals and attainment
// read it.

#include "base/Decimal.h"
#include "calendar/Period.h"
#include "db/Variant.h"
#include "report/SummaryColumns.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace report {

// A figure as FADMXX holds it: absent (no row, or a Null XX004), an exact decimal, or, in a table
// whose XX004 holds something else, that value's own text.
class StoredFigure {
  public:
    StoredFigure() = default;
    static StoredFigure of(const platform::Variant& value);
    static StoredFigure of(const platform::Decimal& value);

    bool present() const { return exact_.has_value() || !text_.isEmpty(); }
    // The value, when it is a number.
    const std::optional<platform::Decimal>& exact() const { return exact_; }
    // As the grid shows it: the plain decimal with the user's decimal separator, without digit
    // grouping or padding zeros; a value that is no number as read; empty when absent.
    QString shownText() const;
    // As the files hold it: the plain decimal with "." whatever the locale; a value that is no
    // number as read.
    QString plainText() const;

    bool operator==(const StoredFigure&) const = default;

  private:
    std::optional<platform::Decimal> exact_;
    QString text_;
};

// What a summary was asked for.
struct SummaryTitle {
    QString companyCode;
    calendar::Period period;
};

// Whether a run of `job` for `ran` stores figures that `title`'s summary shows: the same year text
// and, for a week's or a month's job, the same week or month.
bool jobChangesSummary(const SummaryTitle& title, const statistics::JobSpec& job, const calendar::Period& ran);

// One line: company, year, month, week and the week's dates. The dates are ISO so that a file
// carrying the title means the same week in every locale.
QString titleText(const SummaryTitle& title);
// A salesperson as the added windows, charts and mails name one: "S01 王小明", or the code alone
// without a name.
QString salespersonLabel(const QString& code, const QString& name);
// The period in a short name that serves both as the Excel sheet's name and in the names of saved
// files (see safeSheetName()).
QString periodName(const SummaryTitle& title);
// Any text as such a name: at most 31 characters, none of []:*?/\ or the control characters, and
// no apostrophe at either end (Excel refuses both; no file system takes "/"); what either would
// refuse becomes "_".
QString safeSheetName(const QString& raw);

struct SummaryRow {
    QString code;                       // XX005 as read
    QString name;                       // MV002 as read; empty without a staff row
    std::vector<StoredFigure> figures;  // one per figure column, in column order

    const StoredFigure& figure(const FigureColumn& column) const { return figures[column.index]; }
};

struct Summary {
    SummaryTitle title;
    std::vector<SummaryRow> rows;  // in the order the database gave them
    // The run stamp of the year quantities shown (XX006 of their latest run); empty when they
    // carry none or it is not known.
    QString yearFiguresStamp;
};

// The label of the totals row, in the code column.
inline constexpr const char* kTotalsLabel = "合計";

// Each figure column's exact sum of the figures it holds; nothing where the column holds no
// number, or the sum leaves exact arithmetic.
std::vector<std::optional<platform::Decimal>> columnTotals(const Summary& summary);

// Whether any salesperson has a figure or a target in the summary; a period for which no job has
// run shows salespeople with nothing beside their names.
bool hasFigures(const Summary& summary);

// Texts as the grid shows them, column 0 to the last: a salesperson's row, and the totals row
// (kTotalsLabel, then each column's total).
QStringList shownCells(const SummaryRow& row);
QStringList shownTotals(const Summary& summary);
// A cell of such a row; a row shorter than the columns reads as empty beyond its end.
inline QString cellText(const QStringList& row, int column) {
    return column < row.size() ? row[column] : QString();
}

}  // namespace report
