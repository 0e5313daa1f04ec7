#pragma once

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Foundation/WorkItem.h"

#include <QObject>

#include <functional>

namespace halvex {

// Calls `changed` when a new day of the user's calendar begins, every day, for
// as long as it lives: a view that shows "today" moves on at midnight while it
// is open. It waits on the context's scheduler for the next start of a day (so
// tests move it with the manual clock); woken early, or late after the machine
// slept, it looks at the calendar and waits again or calls at once.
class DayChange : public QObject {
    Q_OBJECT

public:
    DayChange(const ViewContext& context, std::function<void()> changed, QObject* parent);
    ~DayChange() override;

private:
    void wait();
    void wake();

    ViewContext m_context;
    std::function<void()> m_changed;
    Date m_day;
    WorkItemPtr m_work;
};

} // namespace halvex
