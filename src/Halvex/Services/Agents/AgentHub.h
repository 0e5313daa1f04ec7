#pragma once

#include "HalvexCore/Agents/AgentEvent.h"
#include "HalvexCore/Agents/AgentHubSeams.h"
#include "HalvexCore/Agents/AgentKind.h"
#include "HalvexCore/Agents/AgentSession.h"
#include "HalvexCore/Agents/AgentTranscript.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

class Preferences;

// The one owner of what Orvane knows about coding-agent sessions. It takes
// every hook request the agents send, folds it into the sessions, answers the
// agent (at once, or when the user answers a permission question), remembers
// "Always" answers per project folder, hands the user's messages to a working
// agent and keeps token counts and final answers from the agents' transcripts.
//
// Everything runs on the main thread; requests arrive there through the
// scheduler's post, and only transcript reads run elsewhere.
// Every change of what it publishes is announced with changed().
class AgentHub : public QObject {
    Q_OBJECT

public:
    // An open permission question.
    struct Question {
        QUuid id;
        QString sessionID;
        AgentKind kind = AgentKind::claude;
        QString summary; // the tool summary, or "Use a tool"
        std::optional<QString> detail; // the full command, file path or web address
        std::optional<QString> ruleKey; // none: can only be allowed once
        QString cwd;
        Date askedAt;

        friend bool operator==(const Question&, const Question&) = default;
    };

    enum class Answer { allow, always, deny, answerInWindow };

    using Reply = AgentRequestSource::Reply;
    using Departure = AgentRequestSource::Departure;

    // A request larger than this is not taken: its agent gets the empty
    // answer at once (and asks in its own window), and its session's detail
    // says so. Requests are read and parsed off the main thread.
    static constexpr std::size_t maxRequestBytes = 1024 * 1024;
    // Requests nested deeper than this (arrays and objects, the envelope
    // counted) are not read at all: the hook client never sends them.
    static constexpr std::size_t maxRequestDepth = 512 + 1;

    // While hook requests stream in, what the hub publishes changes at most
    // once per this interval. Answers never wait for it.
    static constexpr std::chrono::milliseconds publishInterval{ 8 };

    struct Environment {
        Preferences& preferences;
        const Clock& clock;
        Scheduler& scheduler;
        AgentBackground& background;
        AgentDesktop& desktop;
        // The program written into the agents' hook commands (see hookExecutable()).
        std::string executable;
        // Every request is taken and answered as soon as the main thread
        // gets to it. A request after a quiet time is published at once;
        // those that follow within this time are published together at its
        // end, so that a busy stream of hook events repaints the panel at
        // most once per interval. Zero publishes after every request.
        std::chrono::milliseconds publishInterval = AgentHub::publishInterval;
    };

    // Preference keys.
    static inline const QString askInNotchKey = QStringLiteral("agentsAskInNotch");
    static inline const QString alwaysRulesKey = QStringLiteral("agentAlwaysRules");

    static constexpr std::chrono::seconds questionTimeout{ 290 };
    static constexpr std::chrono::seconds finishedAnnouncement{ 13 };
    static constexpr std::chrono::seconds recentlyFinishedWindow{ 12 };
    static constexpr std::chrono::seconds transcriptInterval{ 4 };
    static constexpr std::chrono::hours sessionLifetime{ 6 };
    // Once this many sessions fewer than the most there were are left, the
    // memory that those that went held is handed back to the system this long
    // after the last of them went (when the views let go of theirs), on the
    // background thread.
    static constexpr std::size_t releaseAfterSessions = 64;
    static constexpr std::chrono::seconds releaseDelay{ 1 };

    // Reads the preferences, looks at the agents' configuration files and
    // starts `source` (none: the hub listens to nothing, as in the snapshot mode).
    AgentHub(const Environment& environment, std::unique_ptr<AgentRequestSource> source, QObject* parent = nullptr);
    ~AgentHub() override;

    // Published state.
    const std::vector<AgentSession>& sessions() const { return m_sessions; }
    const std::vector<Question>& questions() const { return m_questions; }
    const std::map<QString, QStringList>& queued() const { return m_queued; }
    const std::optional<QString>& selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QString>& id);
    const std::map<AgentKind, bool>& connected() const { return m_connected; }
    bool isConnected(AgentKind kind) const;
    const std::optional<QString>& lastError() const { return m_lastError; }
    // Per session, the last request it sent that was too large to take.
    const std::map<QString, QString>& refusals() const { return m_refusals; }
    bool askInNotch() const { return m_askInNotch; }
    void setAskInNotch(bool on);

    // Called when a new question is shown.
    std::function<void()> onQuestion;
    // Shows a short message in the notch.
    std::function<void(const QString&)> onToast;

    // One hook request (the hook client's envelope) on the main thread;
    // `reply` is called now, or later for a question asked in the notch.
    void handle(std::string_view request, const Reply& reply);
    // Resolves an open question; a question already resolved is left alone.
    void answer(const QUuid& id, Answer answer);
    // Forgets a session.
    void removeSession(const QString& id);
    // Re-reads which agents' configuration files hold Orvane's hooks.
    void refreshConnected();

    // Forgets every "Always" answer of every project folder.
    void forgetAlwaysAnswers();

    // Connects (writes Orvane's hooks into) or disconnects an agent.
    void setConnected(AgentKind kind, bool on);
    // Queues a message for a working agent, or copies it for an idle one.
    void send(const QString& text, const QString& sessionID);
    // Brings forward the terminal a session runs in.
    void open(const QString& sessionID);
    // Copies the whole detail of an open question (the command, path or
    // address exactly as the agent sent it) to the clipboard.
    void copyDetail(const QUuid& questionID);

    // Live activity of the collapsed notch.
    bool isBusy() const;
    std::optional<AgentSession> recentlyFinished() const;
    bool showsInNotch() const;
    std::optional<AgentSession> notchSession() const;

    // ~/.claude/settings.json or ~/.codex/hooks.json.
    static std::filesystem::path configPath(AgentKind kind);
    // Whether ~/.claude or ~/.codex exists.
    static bool isAgentInstalled(AgentKind kind);
    // The program for the hook commands: the running program's file, unless
    // it is unknown or was replaced on disk since it started (its link then
    // ends in " (deleted)"); else the installed program.
    static std::string hookExecutable(const std::optional<std::string>& running, const std::string& installed);
    // Where /proc/self/exe points, when it can be read.
    static std::optional<std::string> runningExecutable();
    // The reply that tells the agent nothing: {"stdout":""}.
    static std::string emptyReply();
    // The reply that makes the hook client print `text`.
    static std::string replyWith(const QString& text);

Q_SIGNALS:
    void changed();

private:
    struct Inbox;
    // A request as read off the main thread.
    struct Prepared {
        std::optional<AgentEvent> event; // none: not a valid envelope
        QString terminal;
        std::size_t bytes = 0;
        bool tooLarge = false; // answered already; only its session and name were read
    };
    static Prepared prepare(std::string_view request);
    void start(std::unique_ptr<AgentRequestSource> source);
    // Takes and answers everything that arrived from the source.
    void drainInbox();
    // Publishes now, or at the end of the current publish interval.
    void publishSoon();
    // handle() at `now` without its final publish; false when the request was no event.
    bool accept(const Prepared& request, const Reply& reply, const Departure& departure, Date now);
    // The client of an open question has gone: the question leaves, unanswered.
    void withdraw(const QUuid& questionID);
    void dropQuestions(const QString& sessionID);
    std::set<std::string> rules(const QString& cwd) const;
    void addRule(const QString& key, const QString& cwd);
    void publish();
    // Drops what was kept for a session that is gone.
    void forget(const QString& sessionID);
    void readTranscript(const QString& sessionID, bool force);
    void applyTranscript(const QString& sessionID, bool forced, const AgentTranscript::Summary& summary);
    void setStatus(const QString& sessionID, AgentSession::Status status);
    void toast(const QString& text);
    // Raises the session's terminal, else the desktop's; false when no window was found.
    bool bringForward(const QString& sessionID);

    Preferences& m_preferences;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    AgentBackground& m_background;
    AgentDesktop& m_desktop;
    std::string m_executable;
    std::chrono::milliseconds m_publishInterval;
    // The interval that follows a publish of requests; while it runs, requests are published at its end.
    WorkItemPtr m_publishWindow;
    bool m_publishWaiting = false;

    std::vector<AgentSession> m_sessions;
    std::vector<Question> m_questions;
    std::map<QString, QStringList> m_queued;
    std::optional<QString> m_selectedID;
    std::map<AgentKind, bool> m_connected;
    std::optional<QString> m_lastError;
    std::map<QString, QString> m_refusals;
    bool m_askInNotch = false;

    AgentSessionTable m_state;
    // Sessions added to, changed in or removed from m_state since the last
    // publish; every change of m_state must note its session here.
    std::set<QString> m_touched;
    std::map<QUuid, Reply> m_replies;
    std::map<QString, QString> m_terminals;
    std::shared_ptr<Inbox> m_inbox;
    std::unique_ptr<AgentRequestSource> m_source;
    std::map<QString, Date> m_lastTranscriptRead;
    // The most sessions published since memory was last handed back, and at the last publish.
    std::size_t m_heldSessions = 0;
    std::size_t m_publishedSessions = 0;
    WorkItemPtr m_release;
    // Lets work that comes back from another thread find out whether the hub still exists.
    std::shared_ptr<AgentHub*> m_self;
};

} // namespace halvex
