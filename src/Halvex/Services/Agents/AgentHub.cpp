/*
 * Follows agent sessions through the requests their hooks send, answers those requests, and
 * publishes a sorted list of sessions to the user interface. A request is parsed on the source's
 * thread, queued in the inbox, and drained on the main thread, where its event changes m_state and
 * is answered at once or held as an open question. Changes to m_state are noted in m_touched, and
 * publish() uses those ids to bring m_sessions up to date before it emits changed. Slow work, such
 * as reading transcripts, runs in the background and posts its result back through the scheduler.
 */
#include "Halvex/Services/Agents/AgentHub.h"

#include "HalvexCore/Agents/AgentEvent.h"
#include "HalvexCore/Agents/AgentHookConfig.h"
#include "HalvexCore/Agents/AgentHookOutput.h"
#include "HalvexCore/Agents/AgentJson.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <malloc.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace halvex {

using nlohmann::json;
using Status = AgentSession::Status;

namespace {

const QString permissionRequest = QStringLiteral("PermissionRequest");

// The stored rules when the value is an object of string arrays, else none.
const json* storedRules(const Preferences& preferences)
{
    // The pointer leads into the preferences, so it must not be used after the stored value is
    // replaced. One wrong entry rejects the whole value, which lets callers read each key as a
    // string without checking again.
    const json* stored = preferences.value(AgentHub::alwaysRulesKey);
    if (!stored || !stored->is_object())
        return nullptr;
    for (const auto& [folder, keys] : stored->items()) {
        if (!keys.is_array())
            return nullptr;
        for (const json& key : keys) {
            if (!key.is_string())
                return nullptr;
        }
    }
    return stored;
}

} // namespace

// Requests handed over by the source's threads, waiting for the main thread.
struct AgentHub::Inbox {
    struct Request {
        Prepared prepared;
        Reply reply;
        Departure departure;
    };
    std::mutex mutex;
    std::vector<Request> requests;
    // A drain is posted or scheduled: new requests only join the queue.
    bool drainPending = false;
};

// m_self is a shared cell that holds the hub's address. Lambdas that pass through other threads
// carry a weak reference to it and lock it once back on the main thread, while callbacks handed to
// schedule() use QPointer. The cell and the inbox must exist before start(), which copies both
// into the source's callback.
AgentHub::AgentHub(const Environment& environment, std::unique_ptr<AgentRequestSource> source, QObject* parent)
    : QObject(parent),
      m_preferences(environment.preferences),
      m_clock(environment.clock),
      m_scheduler(environment.scheduler),
      m_background(environment.background),
      m_desktop(environment.desktop),
      m_executable(environment.executable),
      m_publishInterval(environment.publishInterval),
      m_inbox(std::make_shared<Inbox>()),
      m_self(std::make_shared<AgentHub*>(this))
{
    m_askInNotch = m_preferences.boolValue(askInNotchKey, false);
    refreshConnected();
    start(std::move(source));
}

AgentHub::~AgentHub()
{
    // Stop taking requests before anything they reach goes away.
    m_source.reset();
    // From here on, callbacks that were already posted find the weak reference expired and leave
    // the hub alone.
    m_self.reset();
}

// Replays the source's samples, if it has some, and then starts it. The source becomes a member
// only when it started; otherwise it is destroyed on return and m_lastError tells why there is no
// connection.
void AgentHub::start(std::unique_ptr<AgentRequestSource> source)
{
    if (!source)
        return;
    if (const std::vector<std::string> samples = source->samples(); !samples.empty()) {
        // Samples show a question as the notch asks it, whatever the user
        // chose; nothing is stored. They arrived three seconds apart, the last one now.
        const bool ask = m_askInNotch;
        // Set directly, not through setAskInNotch(), which would write the preference.
        m_askInNotch = true;
        // With four samples the first is dated nine seconds ago, and the loop then reaches six,
        // three and zero.
        Date at = m_clock.now() - std::chrono::seconds(3) * static_cast<int>(samples.size() - 1);
        for (const std::string& request : samples) {
            accept(
                prepare(request), [](std::string_view) {}, {}, at);
            at += std::chrono::seconds(3);
        }
        m_askInNotch = ask;
        publish();
    }
    // The callback holds the inbox by shared ownership, so a source thread can still queue into it
    // while the hub goes away. The scheduler is held by plain pointer and has to outlive these
    // callbacks.
    const std::weak_ptr<AgentHub*> weak = m_self;
    const std::shared_ptr<Inbox> inbox = m_inbox;
    Scheduler* scheduler = &m_scheduler;
    const bool started = source->start([weak, inbox, scheduler](std::string request, Reply reply, Departure departure) {
        // Read here, on the source's thread: however large the request, the main thread only takes the result.
        Prepared prepared = prepare(request);
        // Assigning a new string gives the request's memory back before the wait in the queue;
        // clear() would keep the capacity.
        request = std::string();
        if (prepared.tooLarge)
            reply(emptyReply()); // answered before anything else
        bool post = false;
        {
            // Queueing and the choice to post happen under one lock. If three requests come before
            // the main thread runs, the first posts a drain and the other two just join it.
            const std::lock_guard lock(inbox->mutex);
            inbox->requests.push_back({ std::move(prepared), std::move(reply), std::move(departure) });
            post = !inbox->drainPending;
            inbox->drainPending = true;
        }
        if (!post)
            return;
        scheduler->post([weak, inbox] {
            // Locking keeps the cell alive, not the hub itself, so this has to run on the thread
            // that destroys the hub.
            if (const auto self = weak.lock()) {
                (*self)->drainInbox();
                return;
            }
            // No drain will come once the hub is gone, so what is still queued gets the empty
            // reply here. The queue is swapped out first so that replies run without the lock.
            std::vector<Inbox::Request> orphans;
            {
                const std::lock_guard lock(inbox->mutex);
                orphans.swap(inbox->requests);
            }
            for (const Inbox::Request& request : orphans)
                request.reply(emptyReply());
        });
    });
    if (started) {
        m_source = std::move(source);
    } else {
        m_lastError = QStringLiteral("Couldn’t start the agent connection.");
        Q_EMIT changed();
    }
}

// Takes the queue in batches until it finds it empty, then publishes at most once for them all.
void AgentHub::drainInbox()
{
    bool accepted = false;
    for (;;) {
        std::vector<Inbox::Request> requests;
        {
            const std::lock_guard lock(m_inbox->mutex);
            if (m_inbox->requests.empty()) {
                // Cleared under the same lock that saw the empty queue. A request that comes later
                // therefore posts a new drain, and one that came earlier is taken by this loop.
                m_inbox->drainPending = false;
                break;
            }
            requests.swap(m_inbox->requests);
        }
        // The batch is handled outside the lock, so source threads can go on queueing. accept()
        // stands left of ||, so it runs for each request even when an earlier one was accepted.
        for (const Inbox::Request& request : requests)
            accepted = accept(request.prepared, request.reply, request.departure, m_clock.now()) || accepted;
    }
    if (accepted)
        publishSoon();
}

// Publishes the first change at once and gathers those that follow within the interval. With an
// interval of 100 ms, changes at 0, 30 and 60 ms give one publish at 0 and one at 100. An interval
// of zero or less publishes each time.
void AgentHub::publishSoon()
{
    if (m_publishInterval <= std::chrono::milliseconds::zero()) {
        publish();
        return;
    }
    if (m_publishWindow && m_publishWindow->isPending()) {
        m_publishWaiting = true;
        return;
    }
    publish();
    m_publishWindow = m_scheduler.schedule(m_publishInterval, [hub = QPointer<AgentHub>(this)] {
        if (!hub)
            return;
        // Reset before publishSoon() is called, so that it publishes and opens a new interval
        // instead of finding this one pending. With nothing waiting, the next change publishes at
        // once.
        hub->m_publishWindow.reset();
        // What came during the interval is published now, and opens the next one.
        if (hub->m_publishWaiting)
            hub->publishSoon();
    });
}

// The id is not checked here; the next publish() replaces one that names no known session.
void AgentHub::setSelectedID(const std::optional<QString>& id)
{
    m_selectedID = id;
    Q_EMIT changed();
}

// Answers from the last refreshConnected(), without reading the configuration file again.
bool AgentHub::isConnected(AgentKind kind) const
{
    const auto it = m_connected.find(kind);
    return it != m_connected.end() && it->second;
}

// Applies to questions that arrive from now on; those already open stay open.
void AgentHub::setAskInNotch(bool on)
{
    m_askInNotch = on;
    m_preferences.setBool(askInNotchKey, on);
    Q_EMIT changed();
}

std::string AgentHub::replyWith(const QString& text)
{
    // The reply is an object with one field, so an empty text gives {"stdout":""}. Building or
    // dumping it can throw, and then a bare object goes out so that the client still gets valid
    // JSON.
    try {
        json reply = json::object();
        reply["stdout"] = text.toStdString();
        return reply.dump();
    } catch (const std::exception&) {
        return "{}";
    }
}

std::string AgentHub::emptyReply()
{
    return replyWith(QString());
}

// The direct way in, without the inbox: it parses, answers and publishes before it returns, and
// ignores the publish interval. Since it changes the hub's state, it belongs on the main thread.
void AgentHub::handle(std::string_view request, const Reply& reply)
{
    const Prepared prepared = prepare(request);
    if (prepared.tooLarge)
        reply(emptyReply());
    if (accept(prepared, reply, {}, m_clock.now()))
        publish();
}

// Uses no state of a hub, so source threads can call it. Broken JSON, too deep nesting, an unknown
// agent or a missing payload leave `event` empty, which accept() takes as unreadable; the size is
// filled in whatever happens.
AgentHub::Prepared AgentHub::prepare(std::string_view request)
{
    struct TooDeep { };
    Prepared prepared;
    prepared.bytes = request.size();
    prepared.tooLarge = request.size() > maxRequestBytes;
    // `depth` counts the containers already open around the one starting.
    // Of a request too large to take, only what names its session is kept.
    const bool tooLarge = prepared.tooLarge;
    // Throwing ends the parse at the first container that is too deep, where returning false would
    // discard it and read on. For a request that is too large, {"payload":{"a":{"b":1}}} keeps
    // "payload" at depth 1 and "a" at depth 2, but drops "b" at depth 3.
    const json::parser_callback_t bound = [tooLarge](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            && depth >= static_cast<int>(maxRequestDepth))
            throw TooDeep();
        return !tooLarge || depth < 3 || (event != json::parse_event_t::value && event != json::parse_event_t::key);
    };
    json envelope;
    try {
        envelope = json::parse(request.begin(), request.end(), bound);
    } catch (const TooDeep&) {
        return prepared;
    } catch (const std::exception&) {
        return prepared;
    }
    const std::string* agent = AgentJson::text(envelope, "agent");
    const std::optional<AgentKind> kind = agent ? AgentKinds::fromRawValue(*agent) : std::nullopt;
    const json* payload = AgentJson::object(envelope, "payload");
    if (kind && payload)
        prepared.event = AgentEvent::parse(*payload, *kind);
    if (const std::string* terminal = AgentJson::text(envelope, "terminal"))
        prepared.terminal = QString::fromStdString(*terminal);
    return prepared;
}

// Applies one parsed request and returns whether the sessions need publishing, which is left to
// the caller so that a batch publishes once. Except for a request that is too large, which the
// caller must already have answered, each path either calls `reply` or stores it with a question.
bool AgentHub::accept(const Prepared& request, const Reply& reply, const Departure& departure, Date now)
{
    if (!request.event) {
        if (!request.tooLarge)
            reply(emptyReply());
        return false;
    }
    const AgentEvent& event = *request.event;
    const QString& id = event.sessionID;
    // The event is not applied, so the session list stays as it was and a plain changed signal is
    // enough. The note lasts until the session's next prompt or its removal. A request of 2621440
    // bytes is shown as 2.5 MB.
    if (request.tooLarge) {
        // Answered already: the agent goes on as if Orvane were not there.
        m_refusals[id]
            = QStringLiteral("Skipped a %1 of %2 MB: too large to show here. %3 went on without Orvane.")
                  .arg(event.name == permissionRequest ? QStringLiteral("question") : QStringLiteral("request"))
                  .arg(static_cast<double>(request.bytes) / (1024.0 * 1024.0), 0, 'f', 1)
                  .arg(AgentKinds::displayName(event.kind));
        Q_EMIT changed();
        return false;
    }

    // A request without a terminal name keeps the one learned earlier.
    if (!request.terminal.isEmpty())
        m_terminals[id] = request.terminal;

    // Another kind of event is taken as the session having moved on, so its open questions are
    // released without a decision. A further permission request leaves them, so one session can
    // have several open.
    if (event.name != permissionRequest)
        dropQuestions(id);

    AgentSessionReducer::apply(event, m_state, now);
    // publish() copies just the touched sessions into m_sessions; without this the change would
    // stay in m_state unseen.
    m_touched.insert(id);

    if (!m_selectedID || !m_state.contains(*m_selectedID))
        m_selectedID = id;

    // A permission request has three outcomes: a stored rule for this folder and key allows it at
    // once, asking turned off gives an empty reply without a decision, and otherwise the question
    // opens and its reply is held.
    if (event.name == permissionRequest) {
        if (event.ruleKey && rules(event.cwd).contains(event.ruleKey->toStdString())) {
            setStatus(id, Status::working);
            reply(replyWith(AgentHookOutput::permission(true)));
        } else if (!m_askInNotch) {
            reply(emptyReply());
        } else {
            Question question{ QUuid::createUuid(), id, event.kind,
                event.toolSummary.value_or(QStringLiteral("Use a tool")), event.toolDetail, event.ruleKey, event.cwd,
                now };
            const QUuid questionID = question.id;
            m_questions.push_back(std::move(question));
            // The question and its reply share one id and must be added and removed together,
            // because answer() does nothing unless it finds both.
            m_replies.emplace(questionID, reply);
            m_selectedID = id;
            if (departure) {
                // A client that goes (killed, or given up) takes its question with it.
                const std::weak_ptr<AgentHub*> weak = m_self;
                Scheduler* scheduler = &m_scheduler;
                // This callback does no more than post, so withdraw() runs on the main thread
                // wherever the departure is reported from.
                departure([weak, scheduler, questionID] {
                    scheduler->post([weak, questionID] {
                        if (const auto self = weak.lock())
                            (*self)->withdraw(questionID);
                    });
                });
            }
            if (onQuestion)
                onQuestion();
            // The timer is not cancelled when an answer comes first; it then finds no question
            // with this id and does nothing.
            m_scheduler.schedule(questionTimeout, [hub = QPointer<AgentHub>(this), questionID] {
                if (hub)
                    hub->answer(questionID, Answer::answerInWindow);
            });
        }
    } else if (event.name == QLatin1String("PostToolUse")) {
        // Extracting takes the messages out of the queue, so they are delivered once. contains()
        // has to come first, since extracting a missing id gives an empty node whose mapped() must
        // not be read.
        const QStringList messages = m_queued.contains(id) ? m_queued.extract(id).mapped() : QStringList();
        if (!messages.isEmpty())
            reply(replyWith(AgentHookOutput::context(event.name, AgentHookOutput::userMessages(messages))));
        else
            reply(emptyReply());
        readTranscript(id, false);
    } else if (event.name == QLatin1String("Stop")) {
        // Messages that waited until the end of a turn make the agent continue, so the session
        // goes back to working. The transcript read below then finds it no longer done and leaves
        // its answer alone.
        const QStringList messages = m_queued.contains(id) ? m_queued.extract(id).mapped() : QStringList();
        if (!messages.isEmpty()) {
            setStatus(id, Status::working);
            reply(replyWith(AgentHookOutput::continueWith(AgentHookOutput::userMessages(messages))));
        } else {
            reply(emptyReply());
        }
        readTranscript(id, true);
        // Tells observers to look again once the finished session is no longer recent.
        m_scheduler.schedule(finishedAnnouncement, [hub = QPointer<AgentHub>(this)] {
            if (hub)
                Q_EMIT hub->changed();
        });
    } else if (event.name == QLatin1String("UserPromptSubmit")) {
        // A new prompt discards messages still queued for the session, along with the note about a
        // skipped request.
        m_queued.erase(id);
        m_refusals.erase(id);
        reply(emptyReply());
    } else {
        reply(emptyReply());
    }
    return true;
}

// Marks the session as touched but does not publish; the caller has to. The update time is
// unchanged, so the session keeps its place in the order. An unknown id is ignored.
void AgentHub::setStatus(const QString& sessionID, Status status)
{
    if (const auto it = m_state.find(sessionID); it != m_state.end()) {
        it->second.status = status;
        m_touched.insert(sessionID);
    }
}

void AgentHub::dropQuestions(const QString& sessionID)
{
    // Works on a copy, because answer() erases from m_questions and would invalidate the loop's
    // iterators. A question that has gone in the meantime is skipped by answer().
    const std::vector<Question> open = m_questions;
    for (const Question& question : open) {
        if (question.sessionID == sessionID)
            answer(question.id, Answer::answerInWindow);
    }
}

void AgentHub::answer(const QUuid& id, Answer answer)
{
    const auto question = std::find_if(
        m_questions.begin(), m_questions.end(), [&](const Question& candidate) { return candidate.id == id; });
    const auto held = m_replies.find(id);
    if (question == m_questions.end() || held == m_replies.end())
        return;
    // The reply leaves before it is called, so a late timeout or a second press finds nothing.
    const Reply reply = std::move(held->second);
    m_replies.erase(held);
    // Copied before the erase, since the rule and the status below still need its fields.
    const Question resolved = *question;
    m_questions.erase(question);

    // Leaves the decision to the agent's own window: the reply is empty and the session's status
    // stays as it is.
    if (answer == Answer::answerInWindow) {
        reply(emptyReply());
        Q_EMIT changed();
        return;
    }
    // Without a rule key there is nothing to remember, and "always" then allows just this request.
    // The rule is stored before the reply, so the agent's next request already finds it.
    if (answer == Answer::always && resolved.ruleKey)
        addRule(*resolved.ruleKey, resolved.cwd);
    reply(replyWith(AgentHookOutput::permission(answer != Answer::deny)));
    setStatus(resolved.sessionID, Status::working);
    publish();
}

// Does nothing if the question was answered or timed out before the departure was handled.
void AgentHub::withdraw(const QUuid& questionID)
{
    const auto question = std::find_if(
        m_questions.begin(), m_questions.end(), [&](const Question& candidate) { return candidate.id == questionID; });
    if (question == m_questions.end())
        return;
    m_questions.erase(question);
    m_replies.erase(questionID); // nobody is left to hear it
    Q_EMIT changed();
}

void AgentHub::removeSession(const QString& id)
{
    // The touched mark makes publish() drop the published copy and forget what else is kept under
    // this id.
    if (m_state.erase(id) > 0)
        m_touched.insert(id);
    publish();
}

// Matches the folder exactly: a rule stored for /a does not count in /a/b.
std::set<std::string> AgentHub::rules(const QString& cwd) const
{
    const json* stored = storedRules(m_preferences);
    if (!stored)
        return {};
    const auto keys = stored->find(cwd.toStdString());
    if (keys == stored->end())
        return {};
    std::set<std::string> result;
    for (const json& key : *keys)
        result.insert(key.get<std::string>());
    return result;
}

void AgentHub::addRule(const QString& key, const QString& cwd)
{
    const json* stored = storedRules(m_preferences);
    // Copied so that other folders' rules are kept; when storedRules() gives none, a new object is
    // started. Keys pass through a set, so adding "a" to ["b"] stores ["a","b"], and adding "b"
    // again changes nothing.
    json all = stored ? *stored : json::object();
    std::set<std::string> keys = rules(cwd);
    keys.insert(key.toStdString());
    all[cwd.toStdString()] = json(std::vector<std::string>(keys.begin(), keys.end()));
    m_preferences.setValue(alwaysRulesKey, std::move(all));
}

void AgentHub::forgetAlwaysAnswers()
{
    m_preferences.remove(alwaysRulesKey);
}

void AgentHub::publish()
{
    // A direct publish also covers changes waiting for the interval to end, so its timer need not
    // publish them again.
    m_publishWaiting = false;
    const Date cutoff = m_clock.now() - sessionLifetime;
    std::erase_if(m_state, [&](const auto& entry) {
        // A session last updated exactly at the cutoff goes too. It is marked as touched while
        // being erased, because the block below finds removed sessions through those marks.
        if (entry.second.updatedAt > cutoff)
            return false;
        m_touched.insert(entry.first);
        return true;
    });

    // Every session that was added, changed or removed since the last publish
    // is in m_touched: take those out and put the ones still there back in
    // order, newest first. The others keep their copies.
    if (!m_touched.empty()) {
        std::erase_if(m_sessions, [&](const AgentSession& session) { return m_touched.contains(session.id); });
        for (const QString& id : m_touched) {
            const auto it = m_state.find(id);
            if (it == m_state.end()) {
                forget(id);
                continue;
            }
            // Finds the first older session, so equal times keep the newcomer behind: putting 30
            // into 50, 30, 10 places it just before 10. This needs m_sessions to be sorted newest
            // first already.
            const auto at = std::upper_bound(m_sessions.begin(), m_sessions.end(), it->second.updatedAt,
                [](Date updated, const AgentSession& session) { return updated > session.updatedAt; });
            m_sessions.insert(at, it->second);
        }
        m_touched.clear();
    }

    // Runs after the list is rebuilt, so the selection falls to the newest remaining session, or
    // to none.
    if (m_selectedID && !m_state.contains(*m_selectedID)) {
        if (m_sessions.empty())
            m_selectedID.reset();
        else
            m_selectedID = m_sessions.front().id;
    }
    // The allocator keeps what the sessions that went and their views freed
    // for the process; once many went, it is given back a moment after the
    // last of them (each further end waits that moment again).
    const std::size_t count = m_sessions.size();
    m_heldSessions = std::max(m_heldSessions, count);
    // m_heldSessions is the highest count since the last release. If releaseAfterSessions were 5,
    // going from 12 sessions to 7 would start the timer, while a publish that loses no session
    // never does. A timer that cannot be moved is replaced by a new one.
    if (m_heldSessions - count >= releaseAfterSessions && count < m_publishedSessions) {
        if (!m_release || !m_scheduler.reschedule(m_release, releaseDelay)) {
            m_release = m_scheduler.schedule(releaseDelay, [hub = QPointer<AgentHub>(this)] {
                if (!hub)
                    return;
                // Counting starts again from the present number, so the next release needs a new
                // drop of that size. The trim itself runs in the background, away from the main
                // thread.
                hub->m_heldSessions = hub->m_sessions.size();
                hub->m_background.run([] { ::malloc_trim(0); });
            });
        }
    }
    m_publishedSessions = count;
    Q_EMIT changed();
}

void AgentHub::forget(const QString& sessionID)
{
    m_terminals.erase(sessionID);
    m_lastTranscriptRead.erase(sessionID);
    m_refusals.erase(sessionID);
    m_queued.erase(sessionID);
}

// Reads the transcript in the background. An unforced read is skipped within transcriptInterval of
// the last one: if that were 5 seconds, a read at 0 would block one at 3 but not one at 5.
void AgentHub::readTranscript(const QString& sessionID, bool force)
{
    const auto it = m_state.find(sessionID);
    if (it == m_state.end() || !it->second.transcriptPath)
        return;
    const Date now = m_clock.now();
    if (!force) {
        const auto last = m_lastTranscriptRead.find(sessionID);
        if (last != m_lastTranscriptRead.end() && now - last->second < transcriptInterval)
            return;
    }
    // Noted before the read begins, so further tool events do not start a second one while it
    // runs.
    m_lastTranscriptRead[sessionID] = now;

    const std::filesystem::path path = it->second.transcriptPath->toStdString();
    const std::weak_ptr<AgentHub*> weak = m_self;
    Scheduler* scheduler = &m_scheduler;
    m_background.run([path, weak, scheduler, sessionID, force] {
        AgentTranscript::Summary summary = AgentTranscript::read(path, AgentTranscript::tailBytes);
        scheduler->post([weak, sessionID, force, summary = std::move(summary)] {
            if (const auto self = weak.lock())
                (*self)->applyTranscript(sessionID, force, summary);
        });
    });
}

void AgentHub::applyTranscript(const QString& sessionID, bool forced, const AgentTranscript::Summary& summary)
{
    // The session may have been removed while the file was being read.
    const auto it = m_state.find(sessionID);
    if (it == m_state.end())
        return;
    AgentSession& session = it->second;
    if (summary.tokens)
        session.tokens = summary.tokens;
    if (summary.contextWindow)
        session.contextWindow = summary.contextWindow;
    // Takes the answer from the read made at the end of a turn, and just while the session is
    // still done and has no answer yet. A later prompt or an answer already known is not
    // overwritten.
    if (forced && session.status == Status::done && summary.lastAnswer && !session.answer)
        session.answer = summary.lastAnswer;
    m_touched.insert(sessionID);
    publish();
}

// Looks at the published list, so a change in m_state counts after the next publish().
bool AgentHub::isBusy() const
{
    return std::any_of(m_sessions.begin(), m_sessions.end(),
        [](const AgentSession& s) { return s.status == Status::working || s.status == Status::waiting; });
}

// The list is newest first, so the first match is the latest to finish. The result can lapse
// through time alone, which is why accept() schedules a changed signal after a Stop.
std::optional<AgentSession> AgentHub::recentlyFinished() const
{
    const Date since = m_clock.now() - recentlyFinishedWindow;
    for (const AgentSession& session : m_sessions) {
        if (session.status == Status::done && session.updatedAt > since)
            return session;
    }
    return std::nullopt;
}

bool AgentHub::showsInNotch() const
{
    return isBusy() || !m_questions.empty() || recentlyFinished().has_value();
}

// The session of the oldest open question comes first, then the newest that is working or waiting,
// then one that finished recently.
std::optional<AgentSession> AgentHub::notchSession() const
{
    if (!m_questions.empty()) {
        if (const auto it = m_state.find(m_questions.front().sessionID); it != m_state.end())
            return it->second;
    }
    for (const AgentSession& session : m_sessions) {
        if (session.status == Status::working || session.status == Status::waiting)
            return session;
    }
    return recentlyFinished();
}

void AgentHub::refreshConnected()
{
    for (AgentKind kind : AgentKinds::allCases) {
        FileIO::ReadResult read = FileIO::readFile(configPath(kind));
        // Stays without a value when the file could not be read, and isInstalled() decides what
        // that means.
        std::optional<std::string> data;
        if (read.status == FileIO::ReadStatus::ok)
            data = std::move(read.bytes);
        m_connected[kind] = AgentHookConfig::isInstalled(data);
    }
    Q_EMIT changed();
}

void AgentHub::setConnected(AgentKind kind, bool on)
{
    const std::filesystem::path file = configPath(kind);
    const bool done = on ? AgentHookConfig::installInFile(file, AgentHookConfig::command(m_executable, kind), kind)
                         : AgentHookConfig::uninstallFromFile(file);
    if (done) {
        m_lastError.reset();
        toast(AgentKinds::displayName(kind)
            + (on ? QStringLiteral(" connected. New sessions show up here") : QStringLiteral(" disconnected")));
    } else {
        QString shown = QString::fromStdString(file.string());
        const QString home = QString::fromStdString(Paths::home().string());
        // Shows /home/u/file as ~/file. With an empty home or "/" the replacement would put a
        // tilde between characters or in place of each slash, so it is skipped.
        if (home.size() > 1)
            shown.replace(home, QStringLiteral("~"));
        m_lastError = QStringLiteral("Couldn’t update ") + shown
            + (AgentHookConfig::isReadOnly(file) ? QStringLiteral(". It is read-only, so Orvane leaves it as it is.")
                                                 : QStringLiteral(". Is it valid JSON?"));
    }
    // Reads the files again after success and failure alike, so the shown state follows their
    // content; its signal also makes the new m_lastError visible.
    refreshConnected();
}

void AgentHub::send(const QString& text, const QString& sessionID)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const auto it = m_state.find(sessionID);
    if (it == m_state.end())
        return;
    const QString name = AgentKinds::displayName(it->second.kind);
    // A busy session gets the text with its next PostToolUse or Stop reply. Otherwise no hook
    // reply is due to carry it, so the text goes to the clipboard for the user to paste.
    if (it->second.status == Status::working || it->second.status == Status::waiting) {
        m_queued[sessionID].append(trimmed);
        toast(name + QStringLiteral(" gets it after its current step"));
        Q_EMIT changed();
        return;
    }
    m_desktop.copyText(trimmed);
    bringForward(sessionID);
    // Ctrl+Shift+V is what terminals on Linux paste with.
    toast(QStringLiteral("Copied. Paste it into ") + name + QStringLiteral(" (Ctrl+Shift+V)"));
}

void AgentHub::copyDetail(const QUuid& questionID)
{
    const auto question = std::find_if(
        m_questions.begin(), m_questions.end(), [&](const Question& candidate) { return candidate.id == questionID; });
    if (question == m_questions.end() || !question->detail)
        return;
    m_desktop.copyText(*question->detail);
    toast(QStringLiteral("Copied"));
}

void AgentHub::open(const QString& sessionID)
{
    if (!bringForward(sessionID))
        toast(QStringLiteral("Couldn’t find its terminal window"));
}

// Tries the session's own terminal first, then the default ones in order, and stops at the first
// window raised.
bool AgentHub::bringForward(const QString& sessionID)
{
    if (const auto it = m_terminals.find(sessionID); it != m_terminals.end() && m_desktop.raiseTerminal(it->second))
        return true;
    const QStringList terminals = m_desktop.defaultTerminals();
    return std::any_of(terminals.begin(), terminals.end(),
        [this](const QString& program) { return m_desktop.raiseTerminal(program); });
}

void AgentHub::toast(const QString& text)
{
    if (onToast)
        onToast(text);
}

std::filesystem::path AgentHub::configPath(AgentKind kind)
{
    return AgentHookConfig::configPath(kind);
}

// Looks for the agent's folder in the home directory, not for its program. symlink_status does not
// follow links, so a link with a missing target still counts, and the error argument keeps the
// check from throwing.
bool AgentHub::isAgentInstalled(AgentKind kind)
{
    const std::filesystem::path item = Paths::home() / (kind == AgentKind::claude ? ".claude" : ".codex");
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(item, error));
}

std::string AgentHub::hookExecutable(const std::optional<std::string>& running, const std::string& installed)
{
    // Linux adds " (deleted)" to the link's target once the running file has been removed or
    // replaced. "/opt/app (deleted)" is no path a hook could start, so the installed one is used.
    if (running && !running->empty() && !running->ends_with(" (deleted)"))
        return *running;
    return installed;
}

std::optional<std::string> AgentHub::runningExecutable()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero, so the length has to come from its result. A result that
    // fills the buffer may be cut short and counts as unknown.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

} // namespace halvex
