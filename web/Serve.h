#pragma once

// salesstats --serve: the browser face of an installation, until it is told to stop.

namespace web {

// Reads the installation's settings (beside the program, the user's, /etc) and their [Web]
// section, listens where it says, prints the address on standard output (and, on the embedded
// engine, a one-time sign-in link, another each time one has been used), and serves until
// SIGTERM or SIGINT. Settings faults are told on standard error with exit status 2; a listener
// that cannot be opened gives 1; a clean stop 0.
int serve(int argc, char** argv);

}  // namespace web
