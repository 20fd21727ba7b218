#include "report/SummaryColumns.h"

#include <stdexcept>

namespace report {
namespace {

const FigureColumn& columnOf(const char* jobCode, const char* recordKind) {
    for (const FigureColumn& column : figureColumns()) {
        if (qstrcmp(column.job->code, jobCode) == 0 && qstrcmp(column.recordKind, recordKind) == 0)
            return column;
    }
    throw std::logic_error("the summary has no such column");
}

}  // namespace

const std::vector<FigureColumn>& figureColumns() {
    static const std::vector<FigureColumn> columns = [] {
        std::vector<FigureColumn> list;
        int column = kFirstFigureColumn;
        for (const statistics::JobSpec& job : statistics::jobTable()) {
            if (job.summaryHeader) list.push_back({column++, "1", &job, job.summaryHeader});
        }
        list.push_back({column, "3", &statistics::jobByCode("Y101"), "年目標值"});
        if (list.size() != kFigureColumns)
            throw std::logic_error("the job table and kFigureColumns disagree");
        return list;
    }();
    return columns;
}

const QStringList& headerTexts() {
    static const QStringList texts = [] {
        QStringList list{QStringLiteral("業務代號"), QStringLiteral("業務名稱")};
        for (const FigureColumn& column : figureColumns()) list << QString::fromUtf8(column.header);
        return list;
    }();
    return texts;
}

int yearQuantityColumn() {
    static const int column = columnOf("Y101", "1").column;
    return column;
}

int annualTargetColumn() {
    static const int column = columnOf("Y101", "3").column;
    return column;
}

}  // namespace report
