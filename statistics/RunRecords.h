#pragma once

#include "db/Database.h"
#include "statistics/Jobs.h"

#include <QString>

namespace statistics {

// The statement that counts a job's run records for a company, year text and period value.
QString runRecordCountStatement(const JobSpec& job);

// Whether a run record of `job` for the company, year text and period value of `inputs` already
// exists in FADMXY, so that running the job again would double its figures. Fails with the
// database's message, or the conversion's for a year job whose year text is no whole number.
bool runRecordExists(const JobSpec& job, const JobInputs& inputs, platform::Query& query);

}  // namespace statistics
