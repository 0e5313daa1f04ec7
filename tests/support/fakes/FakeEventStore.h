/*
 * Serves calendar events to tests from plain fields that the test fills in. A call to events() is
 * counted and its window recorded, then it is answered at once or queued with its callback until
 * answerPending(). Both ways go through answer() at delivery, so a queued request sees storeEvents
 * and readError as they are then, not as they were when asked.
 */
#pragma once

#include "Halvex/Platform/Calendar/CalendarStore.h"

#include <optional>
#include <utility>
#include <vector>

namespace halvex {

// An event store in memory for tests. It answers at
// once, or holds its answers until answerPending() when `answerAtOnce` is off.
class FakeEventStore final : public EventStore {
public:
    std::vector<StoreEvent> storeEvents;
    std::optional<QString> openError; // the store cannot be reached
    std::optional<QString> readError; // the events cannot be read
    CalendarReportData reportData; // the sources and calendars a report lists
    bool answerAtOnce = true;
    int eventsCalls = 0;
    int watchCalls = 0;
    std::vector<DateInterval> windows;

    void open(Done done) override { done(openError); }

    void events(DateInterval window, std::function<void(Events)> done) override
    {
        ++eventsCalls;
        windows.push_back(window);
        if (answerAtOnce)
            done(answer(window));
        else
            m_pending.emplace_back(window, std::move(done));
    }

    void watch() override { ++watchCalls; }

    void report(DateInterval, CalendarReportData data, std::function<void(CalendarReportData)> done) override
    {
        if (openError) {
            data.storeError = openError;
        } else {
            data.sources = reportData.sources;
            data.calendars = reportData.calendars;
            data.totalEvents = reportData.totalEvents;
        }
        done(std::move(data));
    }

    std::size_t pendingCount() const { return m_pending.size(); }
    void answerPending()
    {
        // Emptied before the callbacks run, since one that calls events() again may append to
        // m_pending and upset the loop; a request queued that way waits for the next call.
        auto pending = std::exchange(m_pending, {});
        for (auto& [window, done] : pending)
            done(answer(window));
    }
    void announceChange() { Q_EMIT changed(); }

private:
    Events answer(DateInterval window) const
    {
        Events out;
        out.error = readError;
        if (readError)
            return out;
        std::vector<StoreEvent> inWindow;
        for (const StoreEvent& e : storeEvents) {
            // The window excludes its end. An event from 9 to 10 misses a window starting at 10,
            // but a zero-length one at 10 is kept by the last test.
            if (e.start < window.end && (e.end > window.start || e.start >= window.start))
                inWindow.push_back(e);
        }
        out.events = CalendarEvents::build(std::move(inWindow));
        return out;
    }

    std::vector<std::pair<DateInterval, std::function<void(Events)>>> m_pending;
};

} // namespace halvex
