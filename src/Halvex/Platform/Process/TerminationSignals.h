#pragma once

#include <QObject>

class QSocketNotifier;

namespace halvex {

// SIGTERM, SIGINT and SIGHUP (shutdown and logout, Ctrl+C, a closed terminal)
// would end the process at once and lose a change that waits to be saved.
// While an instance lives they are caught and reported on the main thread
// instead, so the program can end in order. A second one of them ends the
// process at once, as the system's default does. One instance per process.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Gives the three signals back their default handling.
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    // One of the signals arrived; on the main thread.
    void received(int signal);

private:
    void readPending();

    int m_pipe[2] = { -1, -1 };
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace halvex
