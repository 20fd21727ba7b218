/*
 * Builds the list of figure columns once, from the job table, and answers the column lookups from
 * it. Place in the list, index and grid column less kFirstFigureColumn agree by construction,
 * which lets figureColumnAt() index directly instead of searching. The list does not change after
 * its first use, so references into it stay valid.
 */
#include "report/SummaryColumns.h"

#include <stdexcept>
#include <vector>

namespace report {
namespace {

using statistics::RecordKind;

// Code and kind are both needed: Y101 stands for a figure column and for the target column.
const FigureColumn& columnOf(const char* jobCode, RecordKind kind) {
    for (const FigureColumn& column : figureColumns()) {
        if (qstrcmp(column.job->code, jobCode) == 0 && column.kind == kind) return column;
    }
    throw std::logic_error("the summary has no such column");
}

}  // namespace

std::span<const FigureColumn> figureColumns() {
    static const std::vector<FigureColumn> columns = [] {
        std::vector<FigureColumn> list;
        for (const statistics::JobSpec& job : statistics::jobTable()) {
            // Both numbers come from the size before the push: the first job with a header gets
            // column 2 and index 0, the next 3 and 1.
            if (job.summaryHeader)
                list.push_back({kFirstFigureColumn + static_cast<int>(list.size()), list.size(),
                                RecordKind::Figure, &job, job.summaryHeader});
        }
        list.push_back({kFirstFigureColumn + static_cast<int>(list.size()), list.size(), RecordKind::Target,
                        &statistics::jobByCode("Y101"), "年目標值"});
        return list;
    }();
    return columns;
}

const FigureColumn& figureColumnAt(int column) {
    // Below kFirstFigureColumn the subtraction would go negative and the cast would turn it into a
    // huge index.
    if (!isFigureColumn(column)) throw std::logic_error("no figure column");
    return figureColumns()[static_cast<size_t>(column - kFirstFigureColumn)];
}

const QStringList& headerTexts() {
    static const QStringList texts = [] {
        // These two take columns 0 and 1, so that a text's place in the list is its grid column.
        QStringList list{QStringLiteral("業務代號"), QStringLiteral("業務名稱")};
        for (const FigureColumn& column : figureColumns()) list << QString::fromUtf8(column.header);
        return list;
    }();
    return texts;
}

void bindPeriodParameters(platform::Query& query, const QString& companyCode,
                          const calendar::Period& period) {
    query.setParameter(QStringLiteral("Company"), companyCode);
    query.setParameter(QStringLiteral("YearText"), period.yearText());
    query.setParameter(QStringLiteral("Week"), period.week());
    query.setParameter(QStringLiteral("Month"), period.month());
    if (const auto rocYear = period.rocYear()) {
        query.setParameter(QStringLiteral("RocYear"), *rocYear);
    } else {
        query.setParameterNull(QStringLiteral("RocYear"));
    }
}

const FigureColumn& yearQuantityColumn() {
    static const FigureColumn& column = columnOf("Y101", RecordKind::Figure);
    return column;
}

const FigureColumn& annualTargetColumn() {
    static const FigureColumn& column = columnOf("Y101", RecordKind::Target);
    return column;
}

}  // namespace report
