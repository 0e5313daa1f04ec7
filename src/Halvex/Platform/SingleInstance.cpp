/*
 * Settles by a file lock which process runs the program, and carries a one-line request to it over
 * a local socket. claim() is the entry: the process that gets the lock goes on to listen(), which
 * hands each connection to serve(), while one that finds it taken goes to askRunningToShow(). The
 * lock lasts as long as m_lockFd is open, so the object has to live as long as the program.
 * Without a usable folder or lock file, a process takes the first role and does not listen.
 */
#include "Halvex/Platform/SingleInstance.h"

#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex {

namespace {

// The newline is part of the message: serve() acts only on a complete line.
const QByteArray showMessage = "show\n";
constexpr int longestMessage = 64;

// A folder of ours that nobody else can enter.
bool isPrivateFolder(const std::filesystem::path& folder)
{
    // lstat() does not follow a link, so a symbolic link to a folder is refused. Mode 0700 & 077
    // is 0 and passes; 0750 & 077 is 050 and does not.
    struct stat info { };
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

QString socketPath(const std::filesystem::path& folder)
{
    return QString::fromStdString((folder / "instance.sock").string());
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path folder, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_scheduler(scheduler)
{
}

SingleInstance::~SingleInstance()
{
    // Closing the descriptor gives up the lock.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

std::filesystem::path SingleInstance::standardFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const std::filesystem::path folder = std::filesystem::path(runtime) / "orvane";
        if (FileIO::createFolders(folder) && isPrivateFolder(folder))
            return folder;
    }
    // Not the data folder: creating that early would stop a legacy folder's move.
    return Paths::configFolder();
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_role)
        return *m_role;
    if (!FileIO::createFolders(m_folder) || !isPrivateFolder(m_folder)) {
        // No safe place to meet: run alone rather than not at all.
        m_role = Role::first;
        return *m_role;
    }
    const std::filesystem::path lockFile = m_folder / "instance.lock";
    // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise hold
    // the lock on after this process ends.
    m_lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        m_role = Role::first;
        return *m_role;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        m_role = Role::first;
        listen();
        return *m_role;
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    askRunningToShow();
    m_role = Role::another;
    return *m_role;
}

void SingleInstance::listen()
{
    const QString path = socketPath(m_folder);
    // Runs only with the lock held.
    QLocalServer::removeServer(path); // a socket left by an earlier run
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket* socket)
{
    if (m_openConnections >= maxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_openConnections;
    connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
    // Whatever happens to the connection, it goes once its time is up.
    const WorkItemPtr timeout = m_scheduler.schedule(messageTimeout, [socket = QPointer<QLocalSocket>(socket)] {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    });
    connect(socket, &QLocalSocket::disconnected, socket, [socket, timeout] {
        timeout->cancel();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // A line may arrive in pieces, so a short one waits for the next readyRead; more than 64
        // bytes without a newline ends the connection.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > longestMessage)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(longestMessage + 1);
        socket->disconnectFromServer();
        if (line == showMessage)
            Q_EMIT showRequested();
    });
}

bool SingleInstance::askRunningToShow() const
{
    if (m_server)
        return false;
    // The running program may still be starting up: try for a little while.
    QDeadlineTimer deadline(3000);
    // A refused connection returns at once, so about 30 tries fit into the 3 seconds; tries that
    // wait their full 500 ms take 600 each, so about 5 do.
    do {
        QLocalSocket socket;
        socket.connectToServer(socketPath(m_folder));
        if (socket.waitForConnected(500)) {
            socket.write(showMessage);
            // Waits here because the write is only buffered and no event loop runs in this
            // function to send it.
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}

} // namespace halvex
