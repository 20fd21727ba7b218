#pragma once

// Section [Targets] of salesstats.ini: how the annual target is spread over the year for the pace
// of a salesperson whose targets give no month of their own. The file is the deployment settings'
// own, under the same ownership rules.

#include "base/Decimal.h"

#include <QString>
#include <array>
#include <optional>

namespace settings {

struct TargetSettings {
    // MonthlyShares=: the per cent of the annual target each month calls for, January first, twelve
    // of them adding up to 100 ("6,6,8,8,9,9,9,9,9,9,9,9"; decimals with "."). Nothing when not
    // set: the annual target is spread evenly over the year's days.
    std::optional<std::array<platform::Decimal, 12>> monthlyShares;
};

struct TargetSettingsReading {
    TargetSettings targets;  // nothing set when the file sets no [Targets] or has a problem
    QString problem;         // a key that is bad, named with the file; empty when none
};

// Reads section [Targets] of the settings file at `filePath`. Shares that are not twelve numbers,
// one of them negative, or that do not add up to exactly 100 are refused, the problem naming
// what is wrong (their sum when that is it).
TargetSettingsReading readTargetSettings(const QString& filePath);

}  // namespace settings
