#pragma once

#include <QDate>
#include <QString>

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
};

// Creates both databases; fails with platform::Exception carrying a clear message.
void generateDemo(const GeneratorOptions& options);

}  // namespace demo
