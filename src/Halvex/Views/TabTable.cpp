/*
 * Defines the panel's tabs in one static table and answers lookups on it. tabTable() builds the
 * rows on its first call; all() and mainTabs() each derive a list from them once, in row order, so
 * moving a row can reorder those lists too. descriptor() searches by tab and serves rawValue(),
 * icon() and shortcutText(), while fromRaw() searches by raw value. The builders and `chosen`
 * hooks get their ViewContext only when called, so the table holds no service or widget.
 */
#include "Halvex/Views/TabTable.h"

#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Agents/AgentsView.h"
#include "Halvex/Views/Calendar/CalendarTabView.h"
#include "Halvex/Views/Clips/ClipsPages.h"
#include "Halvex/Views/Focus/FocusView.h"
#include "Halvex/Views/Focus/InsightsView.h"
#include "Halvex/Views/Home/HomeView.h"
#include "Halvex/Views/Media/MusicView.h"
#include "Halvex/Views/Notes/NotesView.h"
#include "Halvex/Views/Settings/SettingsView.h"
#include "Halvex/Views/Tasks/TasksView.h"

#include <QKeySequence>

#include <algorithm>

namespace halvex {

const std::vector<TabDescriptor>& tabTable()
{
    // Built once, on the first call, and kept until the program ends, so references into it stay
    // valid. The values follow the field order of TabDescriptor; raw value, icon and title are all
    // QStrings, so swapping two of them still compiles. A closing `{}` leaves `chosen` an empty
    // std::function, which throws when called, so a caller has to test it first.
    static const std::vector<TabDescriptor> table = {
        { NotchTab::home, QStringLiteral("home"), QStringLiteral("house"), QStringLiteral("Home"), Qt::Key_0,
            TabPlace::home,
            [](const ViewContext& context, QWidget* parent) -> QWidget* { return new HomeView(context, parent); }, {} },
        { NotchTab::tasks, QStringLiteral("tasks"), QStringLiteral("checklist"), QStringLiteral("Tasks"), Qt::Key_1,
            TabPlace::numbered,
            // "Plan my day" keeps clear of today's busy time in the calendar.
            [](const ViewContext& context, QWidget* parent) -> QWidget* {
                // The inner lambda runs later, from the view, so it captures this pointer rather
                // than the reference `context`, which may be gone by then. The service has to
                // outlive the view.
                CalendarService* calendar = &context.services.calendar();
                return new TasksView(
                    context, [calendar] { return calendar->busyIntervalsToday(); }, parent);
            },
            {} },
        { NotchTab::notes, QStringLiteral("notes"), QStringLiteral("note.text"), QStringLiteral("Notes"), Qt::Key_2,
            TabPlace::numbered,
            [](const ViewContext& context, QWidget* parent) -> QWidget* { return new NotesView(context, parent); },
            {} },
        { NotchTab::focus, QStringLiteral("focus"), QStringLiteral("timer"), QStringLiteral("Focus"), Qt::Key_3,
            TabPlace::numbered,
            [](const ViewContext& context, QWidget* parent) -> QWidget* {
                return new FocusView(context, FocusView::standardPresets, parent);
            },
            {} },
        { NotchTab::music, QStringLiteral("music"), QStringLiteral("music.note"), QStringLiteral("Music"), Qt::Key_4,
            TabPlace::numbered,
            [](const ViewContext& context, QWidget* parent) -> QWidget* { return new MusicView(context, parent); },
            [](const ViewContext& context) { context.services.media().refreshAll(); } },
        { NotchTab::calendar, QStringLiteral("calendar"), QStringLiteral("calendar"), QStringLiteral("Calendar"),
            Qt::Key_5, TabPlace::numbered,
            [](const ViewContext& context, QWidget* parent) -> QWidget* {
                return new CalendarTabView(context, parent);
            },
            [](const ViewContext& context) { context.services.calendar().reload(); } },
        { NotchTab::clips, QStringLiteral("clips"), QStringLiteral("photo.on.rectangle"), QStringLiteral("Clips"),
            Qt::Key_6, TabPlace::numbered, &buildClipsPage, &clipsChosen },
        { NotchTab::agents, QStringLiteral("agents"), QStringLiteral("terminal"), QStringLiteral("Agents"), Qt::Key_7,
            TabPlace::agents,
            [](const ViewContext& context, QWidget* parent) -> QWidget* { return new AgentsView(context, parent); },
            {} },
        { NotchTab::insights, QStringLiteral("insights"), QStringLiteral("chart.bar.xaxis"), QStringLiteral("Insights"),
            Qt::Key_I, TabPlace::statistics,
            [](const ViewContext& context, QWidget* parent) -> QWidget* {
                return new InsightsView(context, 14, parent);
            },
            {} },
        { NotchTab::mirror, QStringLiteral("mirror"), QStringLiteral("camera"), QStringLiteral("Mirror"), Qt::Key_M,
            TabPlace::last, &buildMirrorPage, {} },
        { NotchTab::settings, QStringLiteral("settings"), QStringLiteral("gearshape"), QStringLiteral("Settings"),
            Qt::Key_Comma, TabPlace::last,
            [](const ViewContext& context, QWidget* parent) -> QWidget* { return new SettingsView(context, parent); },
            {} },
    };
    return table;
}

namespace NotchTabs {

const std::vector<NotchTab>& all()
{
    // Going through tabTable() makes the rows exist before they are copied, whichever function is
    // called first.
    static const std::vector<NotchTab> tabs = [] {
        std::vector<NotchTab> list;
        for (const TabDescriptor& row : tabTable())
            list.push_back(row.tab);
        return list;
    }();
    return tabs;
}

const std::vector<NotchTab>& mainTabs()
{
    static const std::vector<NotchTab> tabs = [] {
        std::vector<NotchTab> list;
        for (const TabDescriptor& row : tabTable()) {
            // The test is on the place, not on the key: Home has a digit key too (0) but a place
            // of its own. Of the eleven rows, the six from tasks to clips pass.
            if (row.place == TabPlace::numbered)
                list.push_back(row.tab);
        }
        return list;
    }();
    return tabs;
}

const TabDescriptor& descriptor(NotchTab tab)
{
    const auto& table = tabTable();
    // The search result is dereferenced as it is, so each tab passed in must have a row; a new
    // NotchTab value needs one before it is looked up here.
    return *std::find_if(table.begin(), table.end(), [tab](const TabDescriptor& row) { return row.tab == tab; });
}

QString rawValue(NotchTab tab)
{
    return descriptor(tab).rawValue;
}

std::optional<NotchTab> fromRaw(const QString& raw)
{
    for (const TabDescriptor& row : tabTable()) {
        // The comparison is case-sensitive: "tasks" gives NotchTab::tasks, while the title "Tasks"
        // gives nullopt.
        if (row.rawValue == raw)
            return row.tab;
    }
    return std::nullopt;
}

QString icon(NotchTab tab)
{
    return descriptor(tab).icon;
}

QString shortcutText(NotchTab tab)
{
    return shortcutText(descriptor(tab));
}

QString shortcutText(const TabDescriptor& row)
{
    // PortableText keeps the key's name the same on every platform and in every language:
    // Qt::Key_1 gives "Ctrl+1", Qt::Key_Comma gives "Ctrl+,".
    return QStringLiteral("Ctrl+") + QKeySequence(row.key).toString(QKeySequence::PortableText);
}

} // namespace NotchTabs

} // namespace halvex
