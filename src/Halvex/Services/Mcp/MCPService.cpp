/*
 * Answers tool calls sent over HTTP to a loopback port by clients that hold the token. start()
 * listens only once serving, enabled and done looking for the token, and the steps that settle
 * these conditions call it again, so they may come in any order. handle() checks a request and
 * answers it at once, or holds the connection until the document is read or a tool is prepared,
 * with a time bound on the wait. Token work also answers later: each answer carries the generation
 * it was asked under and is ignored once regenerateToken() has moved on.
 */
#include "Halvex/Services/Mcp/MCPService.h"

#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Mcp/MCPServerCore.h"
#include "HalvexCore/Mcp/MCPToken.h"
#include "HalvexCore/Mcp/MCPTools.h"

#include <QPointer>

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace halvex {

namespace {

// The store as the tools see it. While the store is still reading the
// document, what it holds is not the user's: no tool answers from it or changes it.
class StoreDocument final : public MCPDocument {
public:
    explicit StoreDocument(AppStore& store) : m_store(store) { }

    const AppData& data() const override { return loaded().data(); }
    std::optional<TaskItem> addTask(const QString& text) override { return loaded().addTask(text); }
    std::optional<TaskItem> task(const QUuid& id) const override { return loaded().task(id); }
    void toggle(const QUuid& id) override { loaded().toggle(id); }
    void deleteTask(const QUuid& id) override { loaded().deleteTask(id); }
    void moveToInbox(const QUuid& id) override { loaded().move(id, std::nullopt); }
    void setDue(const QUuid& id, Date due, bool hasTime) override { loaded().setDue(id, due, hasTime); }
    QString note(Date day) const override { return loaded().note(day); }
    void appendToNote(const QString& text, Date day) override { loaded().appendToNote(text, day); }
    // Asks the store directly, so unlike the other calls it also answers while the document is
    // being read.
    std::optional<QString> saveProblem() const override { return m_store.saveProblem(); }

private:
    // The one way to the store's contents for reads and changes alike, so a new tool call belongs
    // behind it too.
    AppStore& loaded() const
    {
        if (m_store.isLoading())
            throw MCPToolError("Orvane is still reading your tasks and notes from disk. Try again in a moment.");
        return m_store;
    }

    AppStore& m_store;
};

const std::string_view json = "application/json";

std::string emptyResponse(int status, std::string_view reason)
{
    return HTTPParser::response(status, reason, {}, json);
}

// No reply means the message wanted none, as with a JSON-RPC notification, and the client just
// gets a 202 with an empty body.
std::string replyResponse(const std::optional<std::string>& reply)
{
    return reply ? HTTPParser::response(200, "OK", *reply, json) : emptyResponse(202, "Accepted");
}

// Clients name their protocol version in a header from 2025-06-18 on; a
// request without it comes from a client of the version before.
constexpr std::string_view versionWithoutHeader = "2025-03-26";

// The protocol version a request's client speaks: what its MCP-Protocol-Version
// header says, or versionWithoutHeader; none for a version the core does not know.
std::optional<std::string> protocolVersionOf(const HTTPRequest& request)
{
    const auto header = request.headers().find("mcp-protocol-version");
    if (header == request.headers().end())
        return std::string(versionWithoutHeader);
    const auto& versions = MCPServerCore::supportedProtocolVersions;
    // The whole header text must equal a known version; anything else leads to a 400 in handle().
    if (std::find(versions.begin(), versions.end(), header->second) == versions.end())
        return std::nullopt;
    return header->second;
}

} // namespace

// Members are initialised in their order of declaration, so m_listeners has to be declared before
// m_port, m_secretStores before the item and the file, and these two before m_keeper, which is
// built from them.
MCPService::MCPService(
    AppStore& store, FocusControl& focus, std::unique_ptr<MCPCalendar> events, Environment environment, QObject* parent)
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
    m_connections = std::make_unique<LoopbackConnections>(
        LoopbackConnections::Limits{ maxBodyBytes, connectionLifetime, maxConnections }, m_clock, m_scheduler,
        [this](LoopbackConnections::Id connection, const HTTPRequest& request) { return handle(connection, request); });
    // Absent reads as off. Even when on, nothing listens until startServing() or setEnabled(true)
    // has set m_serving.
    m_enabled = m_preferences.boolValue(enabledKey, false);
    m_secretItem->watch([this] { secretsChanged(); });
    // The token is read (or made) whether or not the server is on, never
    // bringing up a password dialog.
    loadToken(SecretStore::Prompting::never);
}

MCPService::~MCPService()
{
    // Connections end before the listener that accepted them.
    m_connections.reset();
    m_listener.reset();
}

QString MCPService::endpointURL() const
{
    return QString::fromStdString(MCPToken::endpointURL(m_port));
}

// The text contains the token, so a copy shown earlier is out of date after tokenChanged().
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
    // Switching on counts as startServing() as well; switching off leaves m_serving set.
    if (enabled)
        m_serving = true;
    // Only the signal depends on a change. The steps below run each time, so switching on again
    // retries a listen that failed or a token that could not be read.
    const bool changed = enabled != m_enabled;
    m_enabled = enabled;
    m_preferences.setBool(enabledKey, enabled);
    if (changed)
        Q_EMIT enabledChanged(enabled);
    if (enabled) {
        // Comes before start(): if it begins a load, start() holds back, and the load's answer
        // calls it again.
        useToken();
        start();
    } else {
        stop();
    }
}

// For moments when a password dialog is allowed: a token that is not there is looked for again,
// and one held only in memory is offered to the store once more.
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
    // The load just made void would have cleared this flag, but its answer now returns early. Left
    // set, the flag would keep start() from ever listening.
    m_loadingToken = false;
    setToken(QString::fromStdString(*token));
    setTokenProblem({}, false);
    // The new token is already in use at this point; the answer only settles what is said about
    // where it is kept.
    keepToken(SecretStore::Prompting::allowed);
    start();
}

void MCPService::keepToken(SecretStore::Prompting prompting)
{
    // If this is 3 and regenerateToken() makes it 4 before the store answers, the answer is
    // ignored, and the old token's storage is not reported for the new one.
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
        // An empty token is how a failed load shows. The problem and the lock are then reported,
        // and a later success clears both.
        if (outcome.token.isEmpty()) {
            setTokenProblem(outcome.problem, outcome.locked);
        } else {
            setToken(outcome.token);
            setTokenProblem({}, false);
        }
        // Makes up for calls to start() that were turned away while the token was being looked
        // for, and runs after a failed load too.
        start();
    });
}

// Runs on a change in the secret service and not on a user's action, so no prompting is allowed
// here. A token kept in any other storage stays as it is.
void MCPService::secretsChanged()
{
    // A keyring unlocked or made, or the secret service back: a token that
    // could not be read is read again, one waiting for the keyring goes in.
    if (m_token.isEmpty()) {
        if (!m_loadingToken)
            loadToken(SecretStore::Prompting::never);
    } else if (m_storage == MCPTokenKeeper::Storage::memory) {
        keepToken(SecretStore::Prompting::never);
    } else if (m_storage == MCPTokenKeeper::Storage::secretService) {
        // The keyring that kept the token may be gone: the note follows where it is.
        const int generation = m_tokenGeneration;
        m_keeper.recheck(m_token, [this, generation](MCPTokenKeeper::Outcome outcome) {
            if (generation == m_tokenGeneration)
                setTokenStorage(outcome.storage, outcome.storageNote);
        });
    }
}

void MCPService::start()
{
    // Once the token has been looked for: without one (its store locked or
    // unreadable) the server answers every request 401.
    if (!m_serving || !m_enabled || m_listener || m_loadingToken)
        return;
    std::unique_ptr<LoopbackListener> listener = m_listeners->make();
    // The listener's callbacks may come when this object is gone. An accepted socket then has no
    // owner, so the callback closes it itself.
    QPointer<MCPService> self(this);
    const std::optional<LoopbackListener::Failure> failure = listener->listen(
        [self](int socket, bool more) {
            if (self)
                self->m_connections->serve(socket, more);
            else
                ::close(socket);
        },
        [self](const QString& description) {
            if (self)
                self->listenerFailed(description);
        });
    if (failure) {
        // Only an address in use gets the message that asks about the port; other failures are
        // shown in their own words.
        if (failure->addressInUse)
            listenerFailed(failure->description);
        else
            setLastError(failure->description);
        return;
    }
    // Kept only after listen() has succeeded, so a set m_listener means that the server listens,
    // which start() relies on to avoid a second one.
    m_listener = std::move(listener);
    setLastError({});
    setRunning(true);
}

// Only the listener goes; m_connections is not touched here, and the last error stays as it was.
void MCPService::stop()
{
    m_listener.reset();
    setRunning(false);
}

// Serves both a listener that fails while running and a first listen on a taken port, where
// m_listener is still null and the reset does nothing.
void MCPService::listenerFailed(const QString& description)
{
    m_listener.reset();
    setRunning(false);
    setLastError(QStringLiteral("Server stopped: %1 (is port %2 in use?)").arg(description).arg(m_port));
}

int MCPService::connectionCount() const
{
    return m_connections->count();
}

// Returning none leaves the connection without an answer for now; it comes later through
// m_connections.
std::optional<std::string> MCPService::handle(LoopbackConnections::Id connection, const HTTPRequest& request)
{
    if (request.path() != "/mcp")
        return emptyResponse(404, "Not Found");
    // Checked before method, version and body, so a request to this path without the right token
    // gets a 401 whatever else is wrong with it.
    if (!LocalRequestGuard::isAllowed(request, m_port, m_tokenBytes))
        return emptyResponse(401, "Unauthorized");
    if (request.method() != "POST")
        return emptyResponse(405, "Method Not Allowed");
    std::optional<std::string> protocolVersion = protocolVersionOf(request);
    if (!protocolVersion)
        return emptyResponse(400, "Bad Request");
    Call call{ request.body(), std::move(*protocolVersion) };
    if (m_store.isLoading()) {
        answerWhenLoaded(connection, std::move(call));
        return std::nullopt;
    }
    // A call whose tool has a preparation to wait for is answered later.
    const MCPTool* toPrepare = nullptr;
    // When toPrepare comes back set, the reply is not used and the call is run again through
    // handlePrepared() once the preparation ends.
    const std::optional<std::string> reply = core().handleUnlessPreparing(call.body, toPrepare, call.protocolVersion);
    if (toPrepare) {
        answerWhenPrepared(connection, *toPrepare, std::move(call));
        return std::nullopt;
    }
    // Requests that are held are counted in answerWhenLoaded() or answerWhenPrepared() instead, so
    // each accepted request counts once.
    ++m_requestCount;
    Q_EMIT requestCountChanged(m_requestCount);
    return replyResponse(reply);
}

void MCPService::answerWhenPrepared(LoopbackConnections::Id connection, const MCPTool& tool, Call call)
{
    ++m_requestCount;
    Q_EMIT requestCountChanged(m_requestCount);
    // If the connection cannot be kept, the call is not carried out at all, though it has been
    // counted.
    if (!m_connections->keep())
        return;
    answerAfter(connection, tool.prepare(), preparationBound, std::move(call), Then::answerPrepared);
}

void MCPService::answerWhenLoaded(LoopbackConnections::Id connection, Call call)
{
    ++m_requestCount;
    Q_EMIT requestCountChanged(m_requestCount);
    if (!m_connections->keep())
        return;
    QPointer<MCPService> self(this);
    // Should the bound pass first, the call is tried all the same, and a tool that touches the
    // document then meets the error thrown by StoreDocument::loaded().
    answerAfter(
        connection,
        [self](std::function<void()> ready) {
            if (self)
                self->m_store.whenLoaded(self, std::move(ready));
        },
        loadingBound, std::move(call), Then::handle);
}

// Answers once `prepare` is done, or once the bound has passed; a connection
// that ended meanwhile gets nothing.
void MCPService::answerAfter(LoopbackConnections::Id connection, const MCPTool::Prepare& prepare,
    std::chrono::milliseconds bound, Call call, Then then)
{
    // Shared by the timer and the preparation, since either may come first and both need the same
    // call and the same flag.
    struct Waiting {
        std::uint64_t serial;
        Call call;
        WorkItemPtr bound;
        bool answered = false;
    };
    auto waiting = std::make_shared<Waiting>(Waiting{ connection, std::move(call), nullptr });
    QPointer<MCPService> self(this);
    const auto answer = [self, waiting, then] {
        // Tests and sets the flag in one step. If the bound passes first, a preparation that ends
        // later finds true and returns, so the call is neither run nor answered twice.
        if (std::exchange(waiting->answered, true) || !self)
            return;
        if (waiting->bound)
            waiting->bound->cancel();
        if (then == Then::handle) {
            self->answerHeld(waiting->serial, std::move(waiting->call));
            return;
        }
        // The tool runs inside this callback and not before it, so its work is left until the
        // connections ask for the reply.
        self->m_connections->answer(waiting->serial, [&] {
            return replyResponse(self->core().handlePrepared(waiting->call.body, waiting->call.protocolVersion));
        });
    };
    // Scheduled before prepare(), which may call answer at once; the answer then finds the timer
    // and cancels it. The other way round, a timer would be set for a call already answered.
    waiting->bound = m_scheduler.schedule(bound, answer);
    prepare(answer);
}

// A request held while the document was read is answered as if it came now,
// its tool's own preparation included. One whose client has left is not
// carried out: nobody would hear that it was, and a retry would do it twice.
void MCPService::answerHeld(LoopbackConnections::Id connection, Call call)
{
    if (!m_connections->isOpen(connection))
        return;
    const MCPTool* toPrepare = nullptr;
    const std::optional<std::string> reply = core().handleUnlessPreparing(call.body, toPrepare, call.protocolVersion);
    if (toPrepare) {
        // Goes to answerAfter() directly, because answerWhenPrepared() would count the request
        // again and ask to keep a connection that is already held.
        answerAfter(connection, toPrepare->prepare(), preparationBound, std::move(call), Then::answerPrepared);
        return;
    }
    m_connections->answer(connection, [&] { return replyResponse(reply); });
}

const MCPServerCore& MCPService::core()
{
    if (!m_core) {
        // Built at the first call and kept with the core, because the tools go on working on this
        // document through the context.
        m_document = std::make_unique<StoreDocument>(m_store);
        const MCPToolContext context{ *m_document, m_clock, m_calendar };
        // The order clients see: tasks, focus, events, notes, statistics.
        std::vector<MCPTool> tools = MCPTools::taskTools(context);
        for (MCPTool& tool : MCPTools::focusTools(context, m_focus))
            tools.push_back(std::move(tool));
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

// Silent when nothing changes, which lets stop() and listenerFailed() call it without looking
// first.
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
    // The problem and the lock share the storage signal, so observers read all of the token's
    // standing on this one signal.
    Q_EMIT tokenStorageChanged();
}

// Signals on each call, even with the same values, unlike the setters above.
void MCPService::setTokenStorage(MCPTokenKeeper::Storage storage, const QString& note)
{
    m_storage = storage;
    m_storageNote = note;
    Q_EMIT tokenStorageChanged();
}

void MCPService::setToken(const QString& token)
{
    // Both forms change together before the signal: the keeper stores m_token, while requests are
    // checked against m_tokenBytes, which the setup texts also quote. Changing one alone would
    // hand out a token the server refuses.
    m_token = token;
    m_tokenBytes = token.toStdString();
    Q_EMIT tokenChanged();
}

} // namespace halvex
