/*
 * Makes the Tasks tab's page, whose builder creates a view on demand; the store is held by
 * reference and must outlive the page.
 */
#include "Halvex/Views/Tasks/TasksPage.h"

#include "Halvex/Views/Tasks/TasksView.h"

namespace halvex {

TabPage tasksTabPage(AppStore& store, BusyIntervalsSource busyIntervalsToday, TaskViewContext context)
{
    TabPage page;
    page.build = [&store, busy = std::move(busyIntervalsToday), context = std::move(context)](NotchViewModel& vm,
                     QWidget* parent) -> QWidget* { return new TasksView(vm, store, busy, context, parent); };
    return page;
}

} // namespace halvex
