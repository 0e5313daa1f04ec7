/*
 * Reads the plugged-in services in the same order of precedence, focus, music, agent, in which the
 * shown activity is chosen, so that reading can stop at the first hit without changing either
 * answer.
 */
#include "Halvex/Notch/LiveActivity.h"

namespace halvex {

ActivitySlot activityToShow(const LiveActivityState& state)
{
    if (state.focus.state != FocusState::idle)
        return ActivitySlot::focus;
    if (state.media.isLive)
        return ActivitySlot::music;
    if (state.agents.showsInNotch && state.agents.notchSession)
        return ActivitySlot::agent;
    return ActivitySlot::none;
}

bool hasLiveActivity(const LiveActivityState& state)
{
    return state.focus.state != FocusState::idle || state.media.isLive || state.agents.showsInNotch;
}

LiveActivityState LiveActivity::current() const
{
    LiveActivityState state;
    // Read before the early returns, since the mark shows beside focus and music too.
    if (storageProblem)
        state.storageProblem = storageProblem();
    if (focus)
        state.focus = focus();
    if (state.focus.state != FocusState::idle)
        return state; // the rest cannot change what shows
    if (media)
        state.media = media();
    if (state.media.isLive)
        return state;
    if (agents)
        state.agents = agents();
    return state;
}

} // namespace halvex
