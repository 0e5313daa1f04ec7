/*
 * An exclusive flock on one file decides which process is first, and a local socket in the same
 * folder carries a one-line request from a later start to that process. claim() takes the lock and
 * then either listens or sends the request through askRunningToShow(). On the listening side
 * serve() reads the line, checks it and emits showRequested. The lock lasts as long as m_lockFd
 * stays open, so the descriptor is kept until the destructor. claim() has to come before listen(),
 * which does nothing without the role and the lock.
 */
#include "Halvex/Platform/Process/SingleInstance.h"

#include "Halvex/Platform/Window/Activation.h"

#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace halvex {

namespace {

// "show\n", or "show <startup id>\n".
const QByteArray showWord = "show";
// Counts the text before the newline: "show " takes 5 bytes, which leaves 295 for the startup id.
constexpr int longestMessage = 300;

// A folder of ours that nobody else can enter.
bool isPrivateFolder(const std::filesystem::path& folder)
{
    struct stat info { };
    // lstat sees a link as a link, so a link to a folder is refused. The mask 077 covers group and
    // others: 0700 passes, 0750 leaves 050 and fails.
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
    // Closing the descriptor gives up the lock, and the next start can then become first.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

std::filesystem::path SingleInstance::standardFolder()
{
    // An unset, empty or relative value falls through to the config folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const std::filesystem::path folder = std::filesystem::path(runtime) / "orvane";
        if (FileIO::createFolders(folder) && isPrivateFolder(folder))
            return folder;
    }
    // Not the data folder: creating that early would stop a legacy folder's move.
    return Paths::configFolder();
}

QByteArray SingleInstance::activationToken(const QProcessEnvironment& environment)
{
    for (const char* name : { "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID" }) {
        // An unusable value does not end the search; the next variable still gets its turn.
        const QByteArray token = environment.value(QLatin1String(name)).toLatin1();
        if (Activation::isUsableStartupId(token))
            return token;
    }
    return {};
}

SingleInstance::Role SingleInstance::claim(const QByteArray& activationToken)
{
    // A second flock through a new descriptor would collide with this process's own lock and
    // answer another, so the first answer is kept.
    if (m_role)
        return *m_role;
    if (!FileIO::createFolders(m_folder) || !isPrivateFolder(m_folder)) {
        // No safe place to meet: run alone rather than not at all.
        m_role = Role::first;
        return *m_role;
    }
    const std::filesystem::path lockFile = m_folder / "instance.lock";
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor and holding the
    // lock after this process has ended.
    m_lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        // m_lockFd stays -1, so this process runs without a lock and listen() will refuse to open
        // the socket.
        m_role = Role::first;
        return *m_role;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
        m_role = Role::first;
        // m_role is set before this call because listen() checks it.
        if (QCoreApplication::instance())
            listen();
        return *m_role;
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    // The result does not change the role: even when nobody answers, this process steps back,
    // since the lock is held.
    askRunningToShow(activationToken);
    m_role = Role::another;
    return *m_role;
}

void SingleInstance::listen()
{
    if (m_server || m_role != Role::first || m_lockFd < 0)
        return;
    const QString path = socketPath(m_folder);
    // Reached only with the lock held, so the path removed here is not that of another lock
    // holder.
    QLocalServer::removeServer(path); // a socket left by an earlier run
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these access rights.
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
    // The count falls when the socket object is destroyed, not when it disconnects, so a
    // connection awaiting deletion still uses one of the places.
    connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
    // Whatever happens to the connection, it goes once its time is up.
    const WorkItemPtr timeout = m_scheduler.schedule(messageTimeout, [socket = QPointer<QLocalSocket>(socket)] {
        // The pointer is null if the socket was deleted before the time ran out.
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
        // The message may arrive in pieces; an incomplete line stays buffered until the next
        // readyRead.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > longestMessage)
                socket->abort();
            return;
        }
        // One byte more than the limit makes room for the newline. A longer line comes back cut,
        // without its newline, and is dropped below.
        QByteArray line = socket->readLine(longestMessage + 1);
        socket->disconnectFromServer();
        if (!line.endsWith('\n'))
            return;
        line.chop(1);
        if (line == showWord) {
            Q_EMIT showRequested(QString());
        } else if (line.startsWith(showWord + ' ')) {
            // Skips the word and the space: "show abc" gives "abc". The id is checked again here,
            // because the sender may be any process able to connect.
            const QByteArray token = line.mid(showWord.size() + 1);
            if (Activation::isUsableStartupId(token))
                Q_EMIT showRequested(QString::fromLatin1(token));
        }
    });
}

bool SingleInstance::askRunningToShow(const QByteArray& activationToken) const
{
    if (m_server)
        return false;
    QByteArray message = showWord;
    // An unusable id is left out, and the plain request still goes.
    if (Activation::isUsableStartupId(activationToken))
        message += ' ' + activationToken;
    message += '\n';
    const std::string path = (m_folder / "instance.sock").string();
    sockaddr_un address{};
    // The path needs room for its terminating zero as well, so a path exactly as long as sun_path
    // is already too long.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // The running program may still be starting up: try for a little while.
    // Plain sockets, so that this works before (and without) any Qt
    // application object and display.
    QDeadlineTimer deadline(3000);
    do {
        // Each try takes a new socket; the body runs at least once, and with pauses of 100 ms
        // about 30 tries fit into the 3 seconds.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            qsizetype written = 0;
            while (written < message.size() && !deadline.hasExpired()) {
                pollfd ready{ fd, POLLOUT, 0 };
                if (::poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                    break;
                // MSG_NOSIGNAL turns a connection closed by the other side into an error instead
                // of a SIGPIPE that would end this process. A partial send moves `written` on, and
                // the loop sends the rest.
                const ssize_t n = ::send(fd, message.constData() + written,
                    static_cast<size_t>(message.size() - written), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                written += n > 0 ? n : 0;
            }
            ::close(fd);
            // True means that the whole message was handed to the socket, not that the panel was
            // shown. After a connection was made there is no further try.
            return written == message.size();
        }
        ::close(fd);
        // Nobody listens yet: wait a little before the next try.
        ::poll(nullptr, 0, 100);
    } while (!deadline.hasExpired());
    return false;
}

} // namespace halvex
