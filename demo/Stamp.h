#pragma once

#include "demo/Generator.h"

#include <QString>

namespace demo {

class SqliteFile;

// Both demo databases carry a stamp: the options they were generated with, in a table of their
// own beside the ERP tables (the program never reads it). A later run compares it with what it is
// asked for, to keep the databases, and whatever a user added to them, while they still serve.
inline constexpr const char* kStampTable = "SALESSTATS_DEMO";

// Writes the stamp into a database being generated; the rows follow from the options alone.
void writeStamp(SqliteFile& db, const GeneratorOptions& options);

struct Verdict {
    bool serves = false;
    QString reason;  // why they serve or do not, for the user
};

// Whether the databases in options.folder still serve options.today. Nothing there is taken on
// trust: both files must be plain files (not links) that open read-only, stamped alike by this
// version of the generator with the catalogs, seed, counts, targets and calendar reach of
// `options`; their calendar FCMSDT must hold a week with options.today; and their salespeople and
// orders must be as many as the stamp says. Anything missing, unreadable or different means they
// do not serve. Nothing is written.
Verdict inspectDemo(const GeneratorOptions& options);

}  // namespace demo
