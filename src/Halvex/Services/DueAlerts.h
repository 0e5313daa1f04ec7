#pragma once

#include "HalvexCore/Model/AppData.h"

namespace halvex {

// Keeps each task's "Due now" notification in step with the task. The store
// calls it after every change to a task; the notifier fills it in.
class DueAlerts {
public:
    virtual ~DueAlerts() = default;
    // Plans, re-plans or withdraws the task's alert to match its current state.
    virtual void sync(const TaskItem& task) = 0;
    // Withdraws the alert of a deleted task.
    virtual void cancel(const QUuid& taskID) = 0;
    // As sync() of every task, in order.
    virtual void syncAll(const TaskList& tasks);

    // Does nothing; used until the notifier exists and in tests.
    static DueAlerts& none();
};

} // namespace halvex
