#pragma once

#include "HalvexCore/Agents/AgentKind.h"
#include "HalvexCore/Agents/AgentSession.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace halvex {

// What the collapsed notch reads of the focus timer, the media service, the
// coding-agent hub and the document store, as one value. Each service plugs a reader into
// LiveActivity; a service that is not there reads as having nothing to show.

enum class FocusState { idle, running, paused };

struct FocusActivity {
    FocusState state = FocusState::idle;
    QString timeText; // the session's time as the focus timer formats it, e.g. "24:59"
};

struct MediaActivity {
    bool isPlaying = false;
    bool isLive = false; // playing, and a current track is known
    QImage artwork; // null until loaded
};

struct AgentActivity {
    using Kind = AgentKind;
    using Status = AgentSession::Status;
    struct Session {
        Kind kind = Kind::claude;
        Status status = Status::idle;
    };
    bool showsInNotch = false;
    std::optional<Session> notchSession;
    bool hasQuestions = false;
};

struct LiveActivityState {
    FocusActivity focus;
    MediaActivity media;
    AgentActivity agents;
    // Why changes do not reach the disk now; the collapsed notch marks it
    // beside whatever activity it shows. None while they do.
    std::optional<QString> storageProblem;
};

// Which activity the collapsed notch shows; one at a time.
enum class ActivitySlot { none, focus, music, agent };

// A focus session that is not idle, else music that is live, else an agent
// session that should be noticed and that the hub can name.
ActivitySlot activityToShow(const LiveActivityState& state);

// Whether the collapsed notch widens for live activity: the same three tests,
// without asking for a session to show.
bool hasLiveActivity(const LiveActivityState& state);

// The readers of the three services and the one signal that any of them
// changed. Owned by the start-up wiring; the root view, the collapsed notch and
// the panel's controller read it.
class LiveActivity : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::function<FocusActivity()> focus;
    std::function<MediaActivity()> media;
    std::function<AgentActivity()> agents;
    std::function<std::optional<QString>()> storageProblem;

    LiveActivityState current() const;
    bool isLive() const { return hasLiveActivity(current()); }

    // Services call this whenever one of the values they report changes.
    void announce() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

} // namespace halvex
