#pragma once

class QGuiApplication;

namespace halvex {

class AppDelegate;
class TerminationSignals;

// Ends the program in order, saving the pending change first: when it quits,
// on SIGTERM, SIGINT and SIGHUP, and when the session manager asks everything
// to be saved before the session ends.
void endInOrder(QGuiApplication& app, TerminationSignals& termination, AppDelegate& delegate);

// Runs the desktop application until it quits; returns the exit status. The
// hook-client switch of the command line is decided before this is called.
int runApplication(int argc, char** argv);

} // namespace halvex
