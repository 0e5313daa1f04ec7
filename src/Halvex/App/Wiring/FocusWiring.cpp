#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Focus/AmbientPlayer.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Services.h"

namespace halvex {

namespace {

FocusState activityState(FocusTimer::State state)
{
    switch (state) {
    case FocusTimer::State::running:
        return FocusState::running;
    case FocusTimer::State::paused:
        return FocusState::paused;
    case FocusTimer::State::idle:
        break;
    }
    return FocusState::idle;
}

} // namespace

// Focus: every session long enough goes into the document, the ambient sound
// plays while a session runs (a paused one is silent), and the collapsed
// notch shows the session's time.
void wireFocus(Startup& startup)
{
    FocusTimer& focus = startup.services.focus();
    AppStore& store = startup.services.store();
    AmbientPlayer& ambient = startup.services.ambient();

    focus.onSessionLogged = [&store](const FocusSession& session) { store.logFocus(session); };

    ambient.setSessionRunning(focus.state() == FocusTimer::State::running);
    QObject::connect(&focus, &FocusTimer::stateChanged, &startup.owner,
        [&ambient](FocusTimer::State state) { ambient.setSessionRunning(state == FocusTimer::State::running); });

    startup.activity.focus = [&focus] {
        return FocusActivity{ activityState(focus.state()), FocusTimer::format(focus.displaySeconds()) };
    };
    LiveActivity* activity = &startup.activity;
    // The time changes every second of a session; nothing is announced while idle.
    QObject::connect(&focus, &FocusTimer::changed, &startup.owner, [activity] { activity->announce(); });
}

} // namespace halvex
