#pragma once

#include "Halvex/Platform/Loopback/LoopbackConnections.h"
#include "Halvex/Platform/Loopback/LoopbackListener.h"
#include "Halvex/Platform/Secrets/SecretStore.h"
#include "Halvex/Services/Mcp/MCPTokenKeeper.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "HalvexCore/Mcp/LocalHTTP.h"
#include "HalvexCore/Mcp/MCPTools.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace halvex {

class AppStore;
class MCPServerCore;
class Preferences;

// The loopback MCP endpoint http://127.0.0.1:<port>/mcp: a TCP listener on the
// IPv4 loopback address only, in the main thread, serving one request per
// connection behind a bearer token, with the tools over the user's document.
//
// The server runs while the user has switched it on (`mcpEnabled`) and the
// token has been looked for, from the moment start-up lets it serve (startServing()) or
// the user switches it on; building the service alone never listens. Without a token (its keyring locked, its store
// unreadable) every request gets 401. Each connection lives at most 15 seconds from its start, whatever it is doing.
// At most maxConnections are open at once: a new one makes room by closing the one that has waited longest for its
// request's header block (then, when every open one has its header block, the one waiting longest for its body), so
// idle connections cannot crowd out clients that send their request. A connection whose request is complete is never
// closed to make room; when all of them are, the new one is closed at once. The token appears in no log and no error
// text. A request that comes while the store is still reading the document waits for it (at most loadingBound), so no
// tool answers from or changes a document that is not the user's.
//
// The connections themselves (reading, sending, lifetimes, making room) are
// served by LoopbackConnections; the service answers their requests.
class MCPService final : public QObject {
    Q_OBJECT

public:
    static constexpr std::int64_t maxBodyBytes = 1'000'000;
    static constexpr std::chrono::milliseconds connectionLifetime{ 15'000 };
    static constexpr int maxConnections = 256;
    // How long a call waits for its tool's preparation (the events tool's reload) before it is answered anyway.
    static constexpr std::chrono::milliseconds preparationBound{ 2'000 };
    // How long a request waits for the store to finish reading the document;
    // then the tools that need it answer that it is still being read.
    static constexpr std::chrono::milliseconds loadingBound{ 10'000 };
    static inline const QString enabledKey = QStringLiteral("mcpEnabled");

    struct Environment {
        Preferences& preferences;
        const Clock& clock;
        Scheduler& scheduler;
        std::function<Calendar()> calendar;
        // The listener's port and its listeners.
        std::unique_ptr<LoopbackListenerFactory> listener;
        // Where the token is kept: the secret service's item "halvex.mcp" /
        // "mcpToken", else the private file "mcp-token".
        std::unique_ptr<SecretStoreProvider> secrets;
    };

    // The service keeps the calendar the events tool reads; it must not be null.
    MCPService(AppStore& store, FocusControl& focus, std::unique_ptr<MCPCalendar> events, Environment environment,
        QObject* parent = nullptr);
    ~MCPService() override;

    MCPService(const MCPService&) = delete;
    MCPService& operator=(const MCPService&) = delete;

    bool enabled() const { return m_enabled; }
    // The listener is accepting connections.
    bool running() const { return m_running; }
    // The last failure of the listener or of reading the token; empty when none.
    QString lastError() const { return m_lastError; }
    QString token() const { return m_token; }
    // Where the token is kept, and that said for people (with why, when it is
    // not the keyring); the note is empty while there is no token.
    MCPTokenKeeper::Storage tokenStorage() const { return m_storage; }
    QString tokenStorageNote() const { return m_storageNote; }
    // Why there is no token (its store locked or unreadable, or what it holds
    // is no token); empty otherwise. Requests are refused meanwhile.
    QString tokenProblem() const { return m_tokenProblem; }
    // The keyring is locked; its token is taken up as soon as it is unlocked.
    bool tokenLocked() const { return m_tokenLocked; }
    // Authorised POST requests to /mcp since the service was made.
    qint64 requestCount() const { return m_requestCount; }
    std::uint16_t port() const { return m_port; }
    QString endpointURL() const;

    // Lets the server run from now on whenever it is switched on, and starts it
    // if it is. Start-up calls it once the program runs.
    void startServing();
    // Switches the server on or off and remembers the choice. Switching on again
    // retries a listener that failed and a token that could not be read.
    void setEnabled(bool enabled);
    // Makes a new token and keeps it; the old one is refused from the next request on.
    // The user asked for it, so the keyring may ask for a password.
    void regenerateToken();
    // The user is about to hand the token out (switching the server on, copying
    // it or a snippet): a token kept only in memory goes into the keyring now,
    // and one that could not be read is read again; either may bring up the
    // keyring's password dialog.
    void useToken();

    // The command that registers the endpoint with Claude Code, with the current token.
    QString claudeCommand() const;
    // The Cursor configuration, with the current token.
    QString cursorConfig() const;

    // Connections being served now, their replies on the way included.
    int connectionCount() const;

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void runningChanged(bool running);
    void lastErrorChanged(const QString& lastError);
    void tokenChanged();
    // Where the token is kept, or why there is none, changed.
    void tokenStorageChanged();
    void requestCountChanged(qint64 count);

private:
    void loadToken(SecretStore::Prompting prompting);
    void keepToken(SecretStore::Prompting prompting);
    void secretsChanged();
    void start();
    void stop();
    // The reply to a whole request, or none when it is answered once its tool is prepared.
    std::optional<std::string> handle(LoopbackConnections::Id connection, const HTTPRequest& request);
    // A request body and the protocol version its client speaks.
    struct Call {
        std::string body;
        std::string protocolVersion;
    };
    void answerWhenPrepared(LoopbackConnections::Id connection, const MCPTool& tool, Call call);
    void answerWhenLoaded(LoopbackConnections::Id connection, Call call);
    enum class Then { answerPrepared, handle };
    void answerAfter(LoopbackConnections::Id connection, const MCPTool::Prepare& prepare,
        std::chrono::milliseconds bound, Call call, Then then);
    void answerHeld(LoopbackConnections::Id connection, Call call);
    void listenerFailed(const QString& description);
    const MCPServerCore& core();

    void setRunning(bool running);
    void setLastError(const QString& error);
    void setToken(const QString& token);
    void setTokenProblem(const QString& problem, bool locked);
    void setTokenStorage(MCPTokenKeeper::Storage storage, const QString& note);

    AppStore& m_store;
    FocusControl& m_focus;
    std::unique_ptr<MCPCalendar> m_events;
    Preferences& m_preferences;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    std::function<Calendar()> m_calendar;
    std::unique_ptr<LoopbackListenerFactory> m_listeners;
    std::uint16_t m_port;
    std::unique_ptr<SecretStoreProvider> m_secretStores;
    std::unique_ptr<SecretStore> m_secretItem;
    std::unique_ptr<SecretStore> m_tokenFile;
    MCPTokenKeeper m_keeper;

    bool m_serving = false;
    bool m_enabled = false;
    bool m_running = false;
    QString m_lastError;
    QString m_token;
    std::string m_tokenBytes;
    MCPTokenKeeper::Storage m_storage = MCPTokenKeeper::Storage::none;
    QString m_storageNote;
    QString m_tokenProblem;
    bool m_tokenLocked = false;
    bool m_loadingToken = false;
    qint64 m_requestCount = 0;
    int m_tokenGeneration = 0;

    std::unique_ptr<LoopbackListener> m_listener;
    std::unique_ptr<LoopbackConnections> m_connections;

    std::unique_ptr<MCPDocument> m_document;
    std::unique_ptr<MCPServerCore> m_core;
};

} // namespace halvex
