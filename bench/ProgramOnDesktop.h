#pragma once

// The real program on the virtual desktop of test::ProgramDesktop, for the benchmarks that start `orvane` and
// measure it from outside: the desktop (started once per benchmark program and ended by the processes' ids), the
// check that the collapsed notch is drawn, the time from start to that notch, and turns of this build's program and
// a baseline's in one run.
#include "BenchApplication.h"
#include "support/ProgramDesktop.h"

#include <QDir>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace halvex::bench {

// The collapsed notch on the 1280 x 800 display, in the middle of the top edge.
inline const QRect collapsedOnScreen(544, 0, 192, 24);

inline QString program()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../src/Halvex/orvane"));
}

inline test::ProgramDesktop* desktop(benchmark::State& state)
{
    application();
    // Ended (by the processes' ids) when the program ends.
    static std::unique_ptr<test::ProgramDesktop> shared;
    static QString missing;
    if (!shared && missing.isEmpty()) {
        shared = std::make_unique<test::ProgramDesktop>();
        missing = shared->start(program());
    }
    if (!missing.isEmpty()) {
        state.SkipWithError(missing.toStdString().c_str());
        return nullptr;
    }
    return shared.get();
}

// Whether the collapsed notch shows as the user sees it: the Midnight
// theme's black across the notch, and the desktop's grey around it (the
// panel's window, which is larger, is cut to the notch it draws).
inline bool notchDrawn(const test::ProgramDesktop& d)
{
    const QRect around = collapsedOnScreen.adjusted(-40, 0, 40, 30);
    const QImage image = d.probe->grab(around);
    if (image.isNull())
        return false;
    const auto lightness
        = [&](QPoint onScreen) { return QColor(image.pixel(onScreen - around.topLeft())).lightness(); };
    const QRect body = collapsedOnScreen.adjusted(8, 2, -8, -2);
    for (int y = body.top(); y <= body.bottom(); y += 3) {
        for (int x = body.left(); x <= body.right(); x += 3) {
            if (lightness({ x, y }) > 40)
                return false;
        }
    }
    const int grey = QColor(QRgb(test::ProgramDesktop::desktopGrey)).lightness();
    for (const QPoint beside : { QPoint(around.left() + 5, 10), QPoint(around.right() - 5, 10),
             QPoint(collapsedOnScreen.center().x(), around.bottom() - 2) }) {
        if (std::abs(lightness(beside) - grey) > 8)
            return false;
    }
    return true;
}

// Starts the program (this build's, or `which`) and waits, polling the screen
// every millisecond, until its notch is drawn; answers the time taken in
// seconds, or a negative value.
inline double startToNotch(
    const test::ProgramDesktop& d, const test::ProgramHome& home, test::Child& child, const QString& which = program())
{
    QElapsedTimer clock;
    clock.start();
    if (!child.start(which, {}, home.environment(d.env)))
        return -1;
    while (!notchDrawn(d)) {
        if (clock.elapsed() > 20'000 || child.process.state() == QProcess::NotRunning)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Measures this build's program `rounds` times and, when HALVEX_BASELINE_PROGRAM names another build's `orvane`,
// that one as often, in turns, so that both meet the same load of the machine. `turn(program, figures)` starts the
// program once, adds what it measured to the figures and answers whether it went well; `report(state, prefix,
// figures)` sets a program's counters, the baseline's prefixed "baseline_". Answers this build's figures, or nothing
// once a turn went wrong.
template <typename Figures, typename Turn, typename Report>
std::optional<Figures> measureBesideBaseline(benchmark::State& state, int rounds, Turn turn, Report report)
{
    const QString baseline = qEnvironmentVariable("HALVEX_BASELINE_PROGRAM");
    Figures own;
    Figures base;
    for (int round = 0; round < rounds; ++round) {
        if (!turn(program(), own) || (!baseline.isEmpty() && !turn(baseline, base)))
            return std::nullopt;
    }
    report(state, "", own);
    if (!baseline.isEmpty())
        report(state, "baseline_", base);
    return own;
}

} // namespace halvex::bench
