#pragma once

#include <QString>

namespace platform {

// This process's own freetds.conf, which FreeTDS reads in place of the user's and the system's
// (it is named by FREETDSCONF): the only way to hand FreeTDS a certificate authority and its
// certificate checks. It is an anonymous file in memory, named through /proc/self/fd: no path on
// disk that another user could replace or read, and nothing left behind however the process ends.
class FreeTdsConfiguration {
  public:
    // Makes the file, empty, and names it in FREETDSCONF; removes the folders that earlier
    // versions, which kept the file on disk, may have left. The environment is no thread's to
    // change once others run (a getenv meanwhile may crash), so the thread that starts the others
    // calls this first; add() then never changes it. Throws DatabaseError when the file cannot be
    // made.
    static void prepare();

    // Makes sure the file holds `section` (a whole "[name]" section); sections are only added, and
    // the file is replaced whole, so a connection being opened meanwhile reads either the old or
    // the new file. Safe from any thread. Throws DatabaseError when the file cannot be written.
    static void add(const QString& section);

    // The path FreeTDS reads; empty before prepare() or add().
    static QString path();
};

}  // namespace platform
