#pragma once

#include <QString>

namespace platform {

// Whether a Windows code page (the number SQL Server gives a collation's, 950 for Big5) can hold
// every character of `text`. True for the Unicode code pages and for one this system cannot
// convert to, where the driver is left to do what it can.
bool codePageHolds(int codePage, const QString& text);

}  // namespace platform
