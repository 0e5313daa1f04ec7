#include "Halvex/Views/DayChange.h"

#include <QPointer>

#include <algorithm>

namespace halvex {

DayChange::DayChange(const ViewContext& context, std::function<void()> changed, QObject* parent)
    : QObject(parent),
      m_context(context),
      m_changed(std::move(changed)),
      m_day(context.currentCalendar().startOfDay(context.now()))
{
    wait();
}

DayChange::~DayChange()
{
    if (m_work)
        m_work->cancel();
}

void DayChange::wait()
{
    const Calendar calendar = m_context.currentCalendar();
    const Date now = m_context.now();
    // The next midnight as the calendar counts days (a day of 23 or 25 hours
    // included); a day the calendar cannot step past is waited on an hour at a time.
    const std::optional<Date> tomorrow = calendar.addingDays(1, calendar.startOfDay(now));
    const Date next = tomorrow ? calendar.startOfDay(*tomorrow) : now + std::chrono::hours(1);
    const auto delay = std::max(std::chrono::milliseconds(1), next - now);
    QPointer<DayChange> self(this);
    m_work = m_context.scheduler.schedule(delay, [self] {
        if (self)
            self->wake();
    });
}

void DayChange::wake()
{
    const Date day = m_context.currentCalendar().startOfDay(m_context.now());
    const bool changed = day != m_day;
    m_day = day;
    wait();
    if (changed && m_changed)
        m_changed();
}

} // namespace halvex
