#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// Where the agent hub's hook requests come from: the agent socket in the
// program, a hand-driven fake in tests.
class AgentRequestSource {
public:
    // Answers one request. Call it at most once, from any thread.
    using Reply = std::function<void(std::string_view bytes)>;
    // Asks to be told, once and on any thread, when the request's client
    // leaves before its answer (its connection closed); told at once when it
    // already has. Empty when the source cannot tell.
    using Departure = std::function<void(std::function<void()> gone)>;
    // Called on any thread, once per request.
    using Handler = std::function<void(std::string request, Reply reply, Departure departure)>;

    virtual ~AgentRequestSource() = default;
    // Starts listening; false when that failed (nothing retries).
    virtual bool start(Handler handler) = 0;
    // Requests the hub takes at once when it starts, as if they had just
    // arrived, without answering anyone; none from a real source.
    virtual std::vector<std::string> samples() const { return {}; }

    // Listens to nothing and brings three sample sessions (working, asking,
    // done), as the snapshot mode shows them.
    static std::unique_ptr<AgentRequestSource> inert();
};

// Where the hub reads transcripts: off the main thread, at low priority.
class AgentBackground {
public:
    virtual ~AgentBackground() = default;
    // Runs `work` on another thread, later.
    virtual void run(std::function<void()> work) = 0;

    // Reads nothing: the sample sessions have no transcripts.
    static std::unique_ptr<AgentBackground> inert();
};

// What the hub asks of the desktop when the user sends a message to an idle
// agent or brings its terminal forward.
class AgentDesktop {
public:
    virtual ~AgentDesktop() = default;
    // Replaces the clipboard's content with plain text.
    virtual void copyText(const QString& text) = 0;
    // Activates a window of the running program called `program` (the name
    // the hook client recorded for the agent's terminal); false when no
    // window of it is found.
    virtual bool raiseTerminal(const QString& program) = 0;
    // The programs whose windows are the desktop's own terminal, most likely
    // first; none when it has none.
    virtual QStringList defaultTerminals() = 0;

    // A desktop that copies nothing and finds no terminal (the snapshot mode's).
    static std::unique_ptr<AgentDesktop> inert();
};

} // namespace halvex
