#pragma once

#include "db/Database.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace statistics {

// The most items the job list holds: its counts are 16-bit.
inline constexpr int kMaxJobListItems = 65535;

// A job-list item: FL001 trimmed, "_", FL002 trimmed.
QString jobListItem(const QString& fl001, const QString& fl002);
// The text before the first "_"; the empty text when there is none.
QString itemCode(const QString& item);
// The codes of a list's items, in their order: what a batch runs.
QStringList itemCodes(const QStringList& items);

// The statement that reads the job rows of FCMSFL.
QString jobListStatement();

// Reads the job rows of FCMSFL and hands each item to `add`, in the order the database returns
// them, up to kMaxJobListItems. A row whose FL001 or FL002 is Null fails with "Invalid variant type
// conversion" after the earlier items were added.
void loadJobItems(platform::Query& query, const std::function<void(const QString&)>& add);

}  // namespace statistics
