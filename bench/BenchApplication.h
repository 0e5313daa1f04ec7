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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's thread data must outlive the benchmarks' statics.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

} // namespace halvex::bench
