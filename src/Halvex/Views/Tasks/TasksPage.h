#pragma once

#include "Halvex/Views/TabPages.h"
#include "Halvex/Views/Tasks/TaskViewContext.h"

namespace halvex {

class AppStore;

// The Tasks tab's page of the expanded panel: a new TasksView on every visit.
// `busyIntervalsToday` gives today's busy calendar time for "Plan my day"; an
// empty function plans into the whole working day.
TabPage tasksTabPage(AppStore& store, BusyIntervalsSource busyIntervalsToday = {}, TaskViewContext context = {});

} // namespace halvex
