#include "Halvex/Services/Mcp/MCPService.h"

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Mcp/MCPReplySender.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Mcp/MCPServerCore.h"
#include "HalvexCore/Mcp/MCPToken.h"
#include "HalvexCore/Mcp/MCPTools.h"

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvex {

namespace {

// The store as the tools see it.
class StoreDocument final : public MCPDocument {
public:
    explicit StoreDocument(AppStore& store) : m_store(store) { }

    const AppData& data() const override { return m_store.data(); }
    std::optional<TaskItem> addTask(const QString& text) override { return m_store.addTask(text); }
    std::optional<TaskItem> task(const QUuid& id) const override { return m_store.task(id); }
    void toggle(const QUuid& id) override { m_store.toggle(id); }
    void deleteTask(const QUuid& id) override { m_store.deleteTask(id); }
    void moveToInbox(const QUuid& id) override { m_store.move(id, std::nullopt); }
    void setDue(const QUuid& id, Date due, bool hasTime) override { m_store.setDue(id, due, hasTime); }
    QString note(Date day) const override { return m_store.note(day); }
    void appendToNote(const QString& text, Date day) override { m_store.appendToNote(text, day); }
    std::optional<QString> saveProblem() const override { return m_store.saveProblem(); }

private:
    AppStore& m_store;
};

const std::string_view json = "application/json";

std::string emptyResponse(int status, std::string_view reason)
{
    return HTTPParser::response(status, reason, {}, json);
}

} // namespace

struct MCPService::Connection {
    int fd;
    HTTPRequestReader reader;
    Date deadline;
    bool answered = false; // from then on only `pending` is sent, nothing read
    std::string pending;
    std::size_t sent = 0;
    std::list<Connection>::iterator self;
    std::uint32_t watched = 0; // the events the epoll set last waited for
    bool registered = false; // in the epoll set
    bool armed = false; // waited for: each wait ends with the event it reports
    std::uint64_t serial = 0; // tells a connection from a later one at the same place
    bool preparing = false; // the request is read; its tool's preparation runs
};

MCPService::MCPService(
    AppStore& store, FocusTimer* focus, std::unique_ptr<MCPCalendar> events, Environment environment, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_focus(focus),
      m_events(std::move(events)),
      m_preferences(environment.preferences),
      m_clock(environment.clock),
      m_scheduler(environment.scheduler),
      m_calendar(std::move(environment.calendar)),
      m_listeners(std::move(environment.listener)),
      m_port(m_listeners->port()),
      m_secretStores(std::move(environment.secrets)),
      m_secretItem(m_secretStores->secretService(QStringLiteral("halvex.mcp"), QStringLiteral("mcpToken"))),
      m_tokenFile(m_secretStores->privateFile(QStringLiteral("mcp-token"))),
      m_keeper(*m_secretItem, *m_tokenFile, environment.preferences)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_sender = std::make_unique<MCPReplySender>();
    if (m_sender->returned() >= 0) {
        // Replies that a peer did not take at once come back through the same set.
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = nullptr;
        if (m_epoll < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_sender->returned(), &event) != 0)
            m_sender.reset();
    } else {
        m_sender.reset();
    }
    if (m_epoll >= 0) {
        m_connectionEvents = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
        connect(m_connectionEvents, &QSocketNotifier::activated, this, [this] { connectionsReady(); });
    }
    m_enabled = m_preferences.boolValue(enabledKey, false);
    m_secretItem->watch([this] { secretsChanged(); });
    // The token is read (or made) whether or not the server is on, never
    // bringing up a password dialog.
    loadToken(SecretStore::Prompting::never);
}

MCPService::~MCPService()
{
    if (m_sweep)
        m_sweep->cancel();
    while (!m_connections.empty())
        close(m_connections.front());
    m_sender.reset();
    m_listener.reset();
    delete m_connectionEvents;
    if (m_epoll >= 0)
        ::close(m_epoll);
}

QString MCPService::endpointURL() const
{
    return QString::fromStdString(MCPToken::endpointURL(m_port));
}

QString MCPService::claudeCommand() const
{
    return QString::fromStdString(MCPToken::claudeCommand(MCPToken::endpointURL(m_port), m_tokenBytes));
}

QString MCPService::cursorConfig() const
{
    return QString::fromStdString(MCPToken::cursorConfig(MCPToken::endpointURL(m_port), m_tokenBytes));
}

void MCPService::startServing()
{
    m_serving = true;
    start();
}

void MCPService::setEnabled(bool enabled)
{
    if (enabled)
        m_serving = true;
    const bool changed = enabled != m_enabled;
    m_enabled = enabled;
    m_preferences.setBool(enabledKey, enabled);
    if (changed)
        Q_EMIT enabledChanged(enabled);
    if (enabled) {
        useToken();
        start();
    } else {
        stop();
    }
}

void MCPService::useToken()
{
    if (m_token.isEmpty()) {
        if (!m_loadingToken)
            loadToken(SecretStore::Prompting::allowed);
        return;
    }
    if (m_storage == MCPTokenKeeper::Storage::memory)
        keepToken(SecretStore::Prompting::allowed);
}

void MCPService::regenerateToken()
{
    const std::optional<std::string> token = MCPToken::generate();
    if (!token)
        return; // the old token stays
    ++m_tokenGeneration; // an answer still on its way from the store no longer counts
    m_loadingToken = false;
    setToken(QString::fromStdString(*token));
    setTokenProblem({}, false);
    keepToken(SecretStore::Prompting::allowed);
    start();
}

void MCPService::keepToken(SecretStore::Prompting prompting)
{
    const int generation = m_tokenGeneration;
    m_keeper.store(m_token, prompting, [this, generation](MCPTokenKeeper::Outcome outcome) {
        if (generation != m_tokenGeneration)
            return;
        setTokenStorage(outcome.storage, outcome.storageNote);
    });
}

void MCPService::loadToken(SecretStore::Prompting prompting)
{
    m_loadingToken = true;
    const int generation = m_tokenGeneration;
    m_keeper.load(prompting, [this, generation](MCPTokenKeeper::Outcome outcome) {
        if (generation != m_tokenGeneration)
            return;
        m_loadingToken = false;
        setTokenStorage(outcome.storage, outcome.storageNote);
        if (outcome.token.isEmpty()) {
            setTokenProblem(outcome.problem, outcome.locked);
        } else {
            setToken(outcome.token);
            setTokenProblem({}, false);
        }
        start();
    });
}

void MCPService::secretsChanged()
{
    // A keyring unlocked or made, or the secret service back: a token that
    // could not be read is read again, one waiting for the keyring goes in.
    if (m_token.isEmpty()) {
        if (!m_loadingToken)
            loadToken(SecretStore::Prompting::never);
    } else if (m_storage == MCPTokenKeeper::Storage::memory) {
        keepToken(SecretStore::Prompting::never);
    }
}

void MCPService::start()
{
    // Once the token has been looked for: without one (its store locked or
    // unreadable) the server answers every request 401.
    if (!m_serving || !m_enabled || m_listener || m_loadingToken)
        return;
    std::unique_ptr<LoopbackListener> listener = m_listeners->make();
    QPointer<MCPService> self(this);
    const std::optional<LoopbackListener::Failure> failure = listener->listen(
        [self](int socket, bool more) {
            if (self)
                self->serve(socket, more);
            else
                ::close(socket);
        },
        [self](const QString& description) {
            if (self)
                self->listenerFailed(description);
        });
    if (failure) {
        if (failure->addressInUse)
            listenerFailed(failure->description);
        else
            setLastError(failure->description);
        return;
    }
    m_listener = std::move(listener);
    setLastError({});
    setRunning(true);
}

void MCPService::stop()
{
    m_listener.reset();
    setRunning(false);
}

void MCPService::listenerFailed(const QString& description)
{
    m_listener.reset();
    setRunning(false);
    setLastError(QStringLiteral("Server stopped: %1 (is port %2 in use?)").arg(description).arg(m_port));
}

void MCPService::serve(int fd, bool more)
{
    // Every read and write on the socket asks not to wait (MSG_DONTWAIT), so
    // the descriptor's own mode does not matter.
    if (m_epoll < 0 || !makeRoom()) {
        ::close(fd);
        return;
    }
    m_connections.push_back(
        Connection{ fd, HTTPRequestReader(maxBodyBytes), m_clock.now() + connectionLifetime, false, {}, 0, {} });
    Connection& connection = m_connections.back();
    connection.self = std::prev(m_connections.end());
    connection.serial = ++m_nextSerial;
    scheduleSweep();
    // The request has mostly arrived with the connection and is answered at
    // once; only a connection that has to wait joins the epoll set.
    m_moreReady = more;
    receive(connection);
    m_moreReady = false;
}

namespace {

// How readily a connection is closed to make room: the lower, the sooner;
// none for one whose request is complete (answered, or waiting for its tool).
std::optional<int> evictionRank(bool complete, const HTTPRequestReader& reader)
{
    if (complete)
        return std::nullopt;
    return reader.hasHead() ? 1 : 0;
}

} // namespace

int MCPService::connectionCount() const
{
    return static_cast<int>(m_connections.size()) + (m_sender ? m_sender->holding() : 0);
}

bool MCPService::makeRoom()
{
    while (connectionCount() >= maxConnections) {
        // The oldest connection of the lowest rank.
        Connection* victim = nullptr;
        std::optional<int> victimRank;
        for (Connection& connection : m_connections) {
            const std::optional<int> rank
                = evictionRank(connection.answered || connection.preparing, connection.reader);
            if (rank && (!victimRank || *rank < *victimRank)) {
                victim = &connection;
                victimRank = rank;
                if (*rank == 0)
                    break;
            }
        }
        if (!victim)
            return false;
        // What it sent since the last look may complete its request (or its
        // header block) and spare it.
        const std::size_t open = m_connections.size();
        receive(*victim);
        // Answered now, it is as good as closed: its reply goes out without waiting for anyone.
        if (m_connections.size() < open)
            return true;
        if (evictionRank(victim->answered || victim->preparing, victim->reader) == victimRank)
            close(*victim);
    }
    return true;
}

bool MCPService::watch(Connection& connection, std::uint32_t events)
{
    if (connection.armed && connection.watched == events)
        return true;
    // One event per wait: a connection handed to the sender, or closed, can
    // then never be reported to this set again.
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.ptr = &connection;
    if (::epoll_ctl(m_epoll, connection.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event) != 0)
        return false;
    connection.registered = true;
    connection.armed = true;
    connection.watched = events;
    return true;
}

void MCPService::connectionsReady()
{
    epoll_event events[maxConnections];
    const int count = ::epoll_wait(m_epoll, events, maxConnections, 0);
    for (int i = 0; i < count; ++i) {
        m_moreReady = i + 1 < count;
        if (!events[i].data.ptr) {
            adoptReturned();
            continue;
        }
        auto& connection = *static_cast<Connection*>(events[i].data.ptr);
        connection.armed = false;
        // While a call is prepared only a hang-up or an error is reported: the peer is gone.
        if (connection.preparing)
            close(connection);
        else if (connection.answered)
            sendPending(connection);
        else
            receive(connection);
    }
    m_moreReady = false;
}

void MCPService::receive(Connection& connection)
{
    char buffer[readSize];
    for (;;) {
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // More later.
            if (!watch(connection, EPOLLIN | EPOLLRDHUP))
                close(connection);
            return;
        }
        if (got <= 0) {
            // The peer stopped sending, or the read failed, before a whole request came.
            close(connection);
            return;
        }
        const HTTPParseResult& result
            = connection.reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (result.kind() == HTTPParseResult::Kind::invalid) {
            reply(connection, emptyResponse(400, "Bad Request"));
            return;
        }
        if (result.isComplete()) {
            if (const MCPTool* tool = toolToPrepare(result.request())) {
                answerWhenPrepared(connection, *tool, std::string(result.request().body()));
                return;
            }
            reply(connection, respond(result.request()));
            return;
        }
    }
}

std::string MCPService::respond(const HTTPRequest& request)
{
    if (request.path() != "/mcp")
        return emptyResponse(404, "Not Found");
    if (!LocalRequestGuard::isAllowed(request, m_port, m_tokenBytes))
        return emptyResponse(401, "Unauthorized");
    if (request.method() != "POST")
        return emptyResponse(405, "Method Not Allowed");
    ++m_requestCount;
    Q_EMIT requestCountChanged(m_requestCount);
    const std::optional<std::string> reply = core().handle(request.body());
    if (!reply)
        return emptyResponse(202, "Accepted");
    return HTTPParser::response(200, "OK", *reply, json);
}

const MCPTool* MCPService::toolToPrepare(const HTTPRequest& request)
{
    if (request.path() != "/mcp" || request.method() != "POST"
        || !LocalRequestGuard::isAllowed(request, m_port, m_tokenBytes))
        return nullptr;
    return core().toolToPrepare(request.body());
}

// The tool answers once its preparation is done, or once the bound has passed;
// a connection that ended meanwhile gets nothing.
void MCPService::answerWhenPrepared(Connection& connection, const MCPTool& tool, std::string body)
{
    ++m_requestCount;
    Q_EMIT requestCountChanged(m_requestCount);
    connection.preparing = true;
    // Only to notice the peer leaving meanwhile.
    if (!watch(connection, EPOLLRDHUP)) {
        close(connection);
        return;
    }
    struct Waiting {
        std::uint64_t serial;
        std::string body;
        WorkItemPtr bound;
        bool answered = false;
    };
    auto waiting = std::make_shared<Waiting>(Waiting{ connection.serial, std::move(body), nullptr });
    QPointer<MCPService> self(this);
    const auto answer = [self, waiting] {
        if (std::exchange(waiting->answered, true) || !self)
            return;
        if (waiting->bound)
            waiting->bound->cancel();
        Connection* connection = self->find(waiting->serial);
        if (!connection)
            return;
        connection->preparing = false;
        const std::optional<std::string> reply = self->core().handlePrepared(waiting->body);
        self->reply(
            *connection, reply ? HTTPParser::response(200, "OK", *reply, json) : emptyResponse(202, "Accepted"));
    };
    waiting->bound = m_scheduler.schedule(preparationBound, answer);
    tool.prepare()(answer);
}

MCPService::Connection* MCPService::find(std::uint64_t serial)
{
    const auto found = std::find_if(
        m_connections.begin(), m_connections.end(), [&](const Connection& c) { return c.serial == serial; });
    return found == m_connections.end() ? nullptr : &*found;
}

void MCPService::reply(Connection& connection, std::string response)
{
    connection.answered = true;
    connection.pending = std::move(response);
    // Handing over costs the peer the sender's wake-up. It pays under load:
    // when other connections wait for this thread (open, or ready with this
    // one), or the sender is still busy with earlier replies. A lone client is
    // answered at once.
    if (!m_sender || (m_connections.size() == 1 && !m_moreReady && m_sender->holding() == 0)) {
        sendPending(connection);
        return;
    }
    // The connection is no longer watched (each wait reports one event), so
    // the sender alone has its socket from now on.
    m_sender->finish(MCPReplySender::Reply{ connection.fd, std::move(connection.pending), 0, connection.serial,
        connection.deadline, connection.registered });
    m_connections.erase(connection.self);
}

// A reply the peer did not take at once is finished here, within the connection's lifetime.
void MCPService::adoptReturned()
{
    for (MCPReplySender::Reply& back : m_sender->takeReturned()) {
        // In the order of acceptance, which is the order of the deadlines.
        const auto later = std::find_if(m_connections.begin(), m_connections.end(),
            [&](const Connection& connection) { return connection.serial > back.serial; });
        const auto placed = m_connections.insert(later,
            Connection{ back.fd, HTTPRequestReader(0), back.deadline, true, std::move(back.bytes), back.sent, {} });
        Connection& connection = *placed;
        connection.self = placed;
        connection.serial = back.serial;
        connection.registered = back.registered;
        if (placed == m_connections.begin() && m_sweep) {
            m_sweep->cancel();
            m_sweep.reset();
        }
        scheduleSweep();
        if (!watch(connection, EPOLLOUT))
            close(connection);
    }
}

// Sends what is left of the response; the connection ends once all of it is
// out (or sending fails). A peer that reads slowly is waited for, within the lifetime.
void MCPService::sendPending(Connection& connection)
{
    while (connection.sent < connection.pending.size()) {
        const ssize_t sent = ::send(connection.fd, connection.pending.data() + connection.sent,
            connection.pending.size() - connection.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && watch(connection, EPOLLOUT))
            return;
        if (sent <= 0)
            break;
        connection.sent += static_cast<std::size_t>(sent);
    }
    close(connection);
}

void MCPService::close(Connection& connection)
{
    ::close(connection.fd); // also leaves the epoll set
    m_connections.erase(connection.self);
}

void MCPService::scheduleSweep()
{
    if ((m_sweep && m_sweep->isPending()) || m_connections.empty())
        return;
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(m_connections.front().deadline - m_clock.now());
    m_sweep
        = m_scheduler.schedule(std::clamp(left, std::chrono::milliseconds(0), connectionLifetime), [this] { sweep(); });
}

void MCPService::sweep()
{
    m_sweep.reset();
    const Date now = m_clock.now();
    // A deadline further away than a whole lifetime means the clock was set
    // back: that connection has had its time too.
    while (!m_connections.empty()
        && (m_connections.front().deadline <= now || m_connections.front().deadline - now > connectionLifetime))
        close(m_connections.front());
    scheduleSweep();
}

const MCPServerCore& MCPService::core()
{
    if (!m_core) {
        m_document = std::make_unique<StoreDocument>(m_store);
        const MCPToolContext context{ *m_document, m_clock, m_calendar };
        // The order clients see: tasks, focus, events, notes, statistics.
        std::vector<MCPTool> tools = MCPTools::taskTools(context);
        if (m_focus) {
            for (MCPTool& tool : MCPTools::focusTools(context, *m_focus))
                tools.push_back(std::move(tool));
        }
        if (m_events)
            tools.push_back(MCPTools::eventsTool(context, *m_events));
        for (MCPTool& tool : MCPTools::noteTools(context))
            tools.push_back(std::move(tool));
        tools.push_back(MCPTools::insightsTool(context));
        m_core = std::make_unique<MCPServerCore>("halvex", "1.0",
            std::string("Orvane is the user's notch to-do list, focus timer and daily notepad on Linux. Task ids are "
                        "UUIDs returned by list_tasks. add_task understands natural language dates like 'tomorrow "
                        "at 5pm'."),
            std::move(tools));
    }
    return *m_core;
}

void MCPService::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

void MCPService::setLastError(const QString& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged(error);
}

void MCPService::setTokenProblem(const QString& problem, bool locked)
{
    if (problem == m_tokenProblem && locked == m_tokenLocked)
        return;
    m_tokenProblem = problem;
    m_tokenLocked = locked;
    Q_EMIT tokenStorageChanged();
}

void MCPService::setTokenStorage(MCPTokenKeeper::Storage storage, const QString& note)
{
    m_storage = storage;
    m_storageNote = note;
    Q_EMIT tokenStorageChanged();
}

void MCPService::setToken(const QString& token)
{
    m_token = token;
    m_tokenBytes = token.toStdString();
    Q_EMIT tokenChanged();
}

} // namespace halvex
