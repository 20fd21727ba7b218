#pragma once

#include "Backend.h"
#include "Database.h"
#include "Dialogs.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace statistics {

enum class PeriodKind { Week, Month, Year };
enum class Measure { Quantity, Amount };
enum class OrderSet { First, Second };  // "3221"/"5221" or "2221"/"222U"

// One statistics job: what it counts and how it stores it.
struct JobSpec {
    const char* code;
    PeriodKind period;
    Measure measure;
    OrderSet orders;
};

// The nine jobs in their fixed order: W101 W102 W103 M101 M102 M103 Y101 Y102 Y103.
const std::array<JobSpec, 9>& jobTable();

// The job whose code matches: same length, letters without regard to case, digits exact.
std::optional<size_t> findJob(const QString& code);

// The statements of a job, fixed text for each engine.
QString figureRowStatement(const JobSpec& job, platform::Dialect dialect);
QString runRecordStatement(const JobSpec& job);
// The name of the period parameter: "Week", "Month" or "RocYear".
QString periodParameter(const JobSpec& job);

// What a job reads from the window when it runs.
struct JobInputs {
    QString companyCode;
    QString yearBoxText;  // untrimmed
    qint32 weekValue = 0;
    qint32 monthValue = 0;
};

inline constexpr const char* kFailureText = "資料發生錯誤,資料無法新增";
inline constexpr const char* kFailureCaption = "錯誤";

// Runs one job: shows its code, reads the inputs, runs its two statements on `query` in the job's
// order, and shows the failure box at most once. Never fails itself.
void runJob(const JobSpec& job, const std::function<JobInputs()>& readInputs, platform::TADOQuery& query,
            platform::Dialogs& dialogs);

}  // namespace statistics
