#pragma once

#include <QString>

namespace platform {

// This process's own freetds.conf, which FreeTDS reads in place of the user's and the system's
// (it is named by FREETDSCONF): the only way to hand FreeTDS a certificate authority and its
// certificate checks. It lives in a folder of its own (0700) in the user's runtime folder
// ($XDG_RUNTIME_DIR, else the temporary folder), is its owner's alone (0600) and goes when the
// process ends.
class FreeTdsConfiguration {
  public:
    // Makes the folder and the file, empty, and names it in FREETDSCONF. The environment is no
    // thread's to change once others run (a getenv meanwhile may crash), so the thread that starts
    // the others calls this first; add() then never changes it. Throws DatabaseError when the file
    // cannot be written.
    static void prepare();

    // Makes sure the file holds `section` (a whole "[name]" section); sections are only added, so
    // a connection being opened meanwhile reads either the old or the new file. Safe from any
    // thread. Throws DatabaseError when the file cannot be written.
    static void add(const QString& section);
};

}  // namespace platform
