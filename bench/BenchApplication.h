#pragma once

#include <QApplication>
#include <QByteArray>

namespace halvex::bench {

// The one offscreen application of a widget benchmark program.
inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    // Offscreen, unless the run names a platform (the clipboard's idle cost
    // is worth measuring on a real X display too).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's thread data must outlive the benchmarks' statics.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

} // namespace halvex::bench
