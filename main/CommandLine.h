#pragma once

namespace commandline {

// The program's command line, for the weekly batch only: started without arguments the program
// opens its window; with any argument it runs here, as a core application that never touches a
// display, and returns the process's exit status:
//
//   salesstats --run-all [--year Y] [--month M] [--week W] [--again]
//   salesstats --summary --output FILE.xlsx|FILE.csv|- [--year Y] [--month M] [--week W]
//   salesstats --trend [--measure quantity|amount|amount2] [--weeks N | --months N]
//              [--year Y] [--month M] [--week W] --output FILE.xlsx|FILE.csv|-
//   salesstats --help | --version
int run(int argc, char** argv);

// Whether a window can open: a display is named, or Qt is told which platform to use.
bool hasDisplay();
// Says that the window needs a display and how to work without one; the exit status.
int withoutDisplay();

}  // namespace commandline
