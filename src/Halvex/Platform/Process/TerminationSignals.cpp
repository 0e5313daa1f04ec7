#include "Halvex/Platform/Process/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace halvex {

namespace {

constexpr std::array caught{ SIGTERM, SIGINT, SIGHUP };

// The write end of the pipe the handler reports through; -1 while no instance lives.
volatile sig_atomic_t g_writeEnd = -1;

void restoreDefaults()
{
    for (const int signal : caught)
        std::signal(signal, SIG_DFL);
}

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    // The next one ends the process at once.
    restoreDefaults();
    const auto byte = static_cast<unsigned char>(signal);
    if (g_writeEnd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // signals keep their default: the process ends as before
    g_writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action { };
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : caught)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    restoreDefaults();
    g_writeEnd = -1;
    for (const int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        Q_EMIT received(byte);
}

} // namespace halvex
