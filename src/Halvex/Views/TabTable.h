#pragma once

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Views/ViewContext.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace halvex {

// Where a tab's button sits in the panel's header: Home at the leading edge,
// then the numbered tabs; at the trailing edge Agents, the statistics bar
// (Insights), then the last group.
enum class TabPlace { home, numbered, agents, statistics, last };

// Everything about one tab of the expanded panel.
struct TabDescriptor {
    NotchTab tab;
    QString rawValue; // the case name, e.g. "tasks"
    QString icon; // the symbol name of its icon
    QString title; // its name in the header, e.g. "Tasks"
    Qt::Key key; // chosen with Ctrl and this key
    TabPlace place;
    // Builds the tab's view as a child of `parent`; the view is built anew on
    // every visit, so what must survive lives in the services. None: an empty page.
    std::function<QWidget*(const ViewContext& context, QWidget* parent)> build;
    // Runs after the tab was chosen in the header (a click or its shortcut),
    // also when it was already selected, to refresh what the tab shows.
    std::function<void(const ViewContext& context)> chosen;
};

// The panel's tabs, one row each in tab-bar order; the one place a tab is
// registered.
const std::vector<TabDescriptor>& tabTable();

namespace NotchTabs {
const std::vector<NotchTab>& all();
// The tab bar's numbered group: tasks, notes, focus, music, calendar, clips.
const std::vector<NotchTab>& mainTabs();
const TabDescriptor& descriptor(NotchTab tab);
QString rawValue(NotchTab tab);
std::optional<NotchTab> fromRaw(const QString& raw); // exactly one of the raw values
QString icon(NotchTab tab);
// "Ctrl+" and the tab's key, as the header shows it.
QString shortcutText(NotchTab tab);
QString shortcutText(const TabDescriptor& row);
} // namespace NotchTabs

} // namespace halvex
