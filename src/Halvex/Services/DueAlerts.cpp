/*
 * Gives the alert interface its one-by-one loop over a task list and a shared instance that
 * ignores every call.
 */
#include "Halvex/Services/DueAlerts.h"

namespace halvex {

namespace {
class NoDueAlerts final : public DueAlerts {
public:
    void sync(const TaskItem&) override { }
    void cancel(const QUuid&) override { }
};
} // namespace

void DueAlerts::syncAll(const TaskList& tasks)
{
    for (const TaskItem& task : tasks)
        sync(task);
}

DueAlerts& DueAlerts::none()
{
    static NoDueAlerts alerts;
    return alerts;
}

} // namespace halvex
