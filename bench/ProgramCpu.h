#pragma once

// What the program the benchmarks start spends, read from /proc: processor time
// (nanoseconds on a processor, from schedstat) of its main thread and of all its
// threads, a quiet moment, and its resident memory.
#include <QDir>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace halvex::bench {

using Steady = std::chrono::steady_clock;

inline double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The nanoseconds the thread `tid` of the process `pid` has spent on a processor.
inline long long onCpuNs(qint64 pid, qint64 tid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    file >> ns;
    return ns;
}

// The same for every thread of the process.
inline long long processOnCpuNs(qint64 pid)
{
    long long ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ns += onCpuNs(pid, tid.toLongLong());
    return ns;
}

// Waits until the whole program spends less than 2 ms of processor time in 500 ms (at most 60 s).
inline bool waitQuiet(qint64 pid)
{
    const auto deadline = Steady::now() + std::chrono::seconds(60);
    long long before = processOnCpuNs(pid);
    while (Steady::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long long now = processOnCpuNs(pid);
        if (now - before < 2'000'000)
            return true;
        before = now;
    }
    return false;
}

// What the main thread spends per second while nothing is asked of the program, over `seconds`.
inline double idleMainNsPerSecond(qint64 pid, double seconds = 1)
{
    const auto start = Steady::now();
    const long long before = onCpuNs(pid, pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return static_cast<double>(onCpuNs(pid, pid) - before) / secondsSince(start);
}

// The process's resident memory in megabytes.
inline double residentMegabytes(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

} // namespace halvex::bench
