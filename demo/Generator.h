#pragma once

#include <QDate>
#include <QString>
#include <vector>

namespace demo {

// What the generator writes: the system database and one company database as embedded-engine
// files in `folder` (<systemCatalog>.db and <companyCatalog>.db), replacing earlier ones.
struct GeneratorOptions {
    QString folder;
    QString systemCatalog = QStringLiteral("ERPSYS");
    QString companyCatalog = QStringLiteral("DEMO");
    int orders = 20000;
    int salespeople = 20;
    quint32 seed = 1;
    QDate today = QDate::currentDate();  // the calendar and the order dates are built around it
    bool targets = true;                 // annual target rows in FADMXX for today's year
    int calendarYearsAround = 1;         // FCMSDT covers today's year and this many years either side
    bool stamp = false;                  // both databases also record these options (Stamp.h)
};

// Fails with platform::Exception carrying a clear message when the options cannot be generated.
void checkOptions(const GeneratorOptions& options);

// Creates both databases; fails with platform::Exception carrying a clear message.
void generateDemo(const GeneratorOptions& options);

// The week rows of FCMSDT for one year, weeks beginning on Sunday: week 1 runs from 1 January to
// the first Saturday, the last week ends on 31 December.
struct CalendarWeek {
    int week;
    QDate first;
    QDate last;
};
std::vector<CalendarWeek> calendarWeeks(int year);

// The nine statistics jobs as the job list names them: FL000, FL001 and FL002 of FCMSFL.
struct JobRow {
    const char* group;
    const char* code;
    const char* description;
};
const std::vector<JobRow>& jobRows();

}  // namespace demo
