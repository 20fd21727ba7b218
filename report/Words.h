#pragma once

// The report's words in the user's language: the texts are written in the window's language
// (Traditional Chinese), and an installed translation (translations/, context "report") replaces
// them. The files and the command line use them as they stand unless a translation is installed.

#include <QCoreApplication>
#include <QString>

namespace report {

inline QString tr(const char* text, const char* disambiguation = nullptr, int n = -1) {
    return QCoreApplication::translate("report", text, disambiguation, n);
}

}  // namespace report
