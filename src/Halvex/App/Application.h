#pragma once

namespace halvex {

// Runs the desktop application until it quits; returns the exit status. The
// hook-client switch of the command line is decided before this is called.
int runApplication(int argc, char** argv);

} // namespace halvex
