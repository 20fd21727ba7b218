#pragma once

// A year's sales targets per salesperson, as FADMXX holds them in its target rows (XX000 = "3"):
// the annual target under the year jobs' codes (Y101 quantity, Y102 amount; period value the ROC
// year) and the month targets under the month jobs' codes (M101 quantity, M102 amount; period
// value the month, 1 to 12), the year text in XX002 and the salesperson code in XX005.
//
// The program only ever adds target rows. An import stamps every row it adds in XX006 with one
// stamp (the run stamps' form, yyyyMMddHHmmsszzz in UTC); of a salesperson, year and measure the
// rows of the latest stamp win, those of earlier imports stay stored and count no more. Rows the
// ERP made itself carry no stamp (empty or Null) and count only where no import exists for that
// salesperson, year and measure.

#include "base/Decimal.h"
#include "base/Text.h"

#include <QString>
#include <array>
#include <map>
#include <optional>

namespace targets {

enum class TargetMeasure { Quantity, Amount };

// What counts of one salesperson's targets for one measure and year.
struct MeasureTargets {
    std::optional<platform::Decimal> annual;                    // Y101 / Y102
    std::array<std::optional<platform::Decimal>, 12> months{};  // M101 / M102, January first
    QString stamp;  // the import's stamp; empty for rows the ERP made
    bool anyMonth() const {
        for (const auto& month : months)
            if (month) return true;
        return false;
    }
};

struct SalespersonTargets {
    MeasureTargets quantity;
    MeasureTargets amount;
    const MeasureTargets& of(TargetMeasure measure) const {
        return measure == TargetMeasure::Quantity ? quantity : amount;
    }
};

// A company's targets for one year, by salesperson code as XX005 holds it, trimmed of characters
// of code 32 or below.
struct YearTargets {
    int year = 0;
    std::map<QString, SalespersonTargets> salespeople;

    // The targets of a salesperson by the code as a summary or a trend row holds it; nothing for
    // one without targets.
    const SalespersonTargets* of(const QString& code) const {
        const auto found = salespeople.find(platform::trimControl(code));
        return found == salespeople.end() ? nullptr : &found->second;
    }
};

}  // namespace targets
