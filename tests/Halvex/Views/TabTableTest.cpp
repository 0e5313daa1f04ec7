/*
 * Checks the tab list's order, icons and raw names against a table written out by hand, and checks
 * that no two rows of the tab table share a tab, a key or a title. Both tests only read lookup
 * functions, so they need no fixture.
 */
#include "Halvex/Views/TabTable.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

namespace halvex {
namespace {

TEST(NotchTabTest, RawValuesIconsAndOrder)
{
    const std::pair<NotchTab, const char*> icons[] = { { NotchTab::home, "house" }, { NotchTab::tasks, "checklist" },
        { NotchTab::notes, "note.text" }, { NotchTab::focus, "timer" }, { NotchTab::music, "music.note" },
        { NotchTab::calendar, "calendar" }, { NotchTab::clips, "photo.on.rectangle" }, { NotchTab::agents, "terminal" },
        { NotchTab::insights, "chart.bar.xaxis" }, { NotchTab::mirror, "camera" },
        { NotchTab::settings, "gearshape" } };
    // Ends the test on a mismatch, since the loop below indexes all() up to the length of this
    // table.
    ASSERT_EQ(NotchTabs::all().size(), std::size(icons));
    for (std::size_t i = 0; i < std::size(icons); ++i) {
        const NotchTab tab = NotchTabs::all()[i];
        EXPECT_EQ(tab, icons[i].first);
        EXPECT_EQ(NotchTabs::icon(tab), QString::fromUtf8(icons[i].second));
        // Raw value and tab must convert both ways without loss.
        EXPECT_EQ(NotchTabs::fromRaw(NotchTabs::rawValue(tab)), tab);
    }
    EXPECT_EQ(NotchTabs::rawValue(NotchTab::insights), QStringLiteral("insights"));
    // Raw values are matched by case: "tasks" in lower case is the form used.
    EXPECT_FALSE(NotchTabs::fromRaw(QStringLiteral("Tasks")));
    EXPECT_FALSE(NotchTabs::fromRaw(QString()));
    EXPECT_EQ(NotchTabs::mainTabs(),
        (std::vector<NotchTab>{
            NotchTab::tasks, NotchTab::notes, NotchTab::focus, NotchTab::music, NotchTab::calendar, NotchTab::clips }));
}

TEST(TabTableTest, EveryTabHasOneRowWithItsOwnKey)
{
    std::set<NotchTab> tabs;
    std::set<int> keys;
    std::set<QString> titles;
    for (const TabDescriptor& row : tabTable()) {
        tabs.insert(row.tab);
        keys.insert(row.key);
        titles.insert(row.title);
        EXPECT_FALSE(row.title.isEmpty());
    }
    // A set drops duplicates, so a size equal to the table's means that no value occurs twice.
    EXPECT_EQ(tabs.size(), tabTable().size());
    EXPECT_EQ(keys.size(), tabTable().size());
    EXPECT_EQ(titles.size(), tabTable().size());
    EXPECT_EQ(NotchTabs::shortcutText(NotchTab::settings), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(NotchTabs::shortcutText(NotchTab::home), QStringLiteral("Ctrl+0"));
}

} // namespace
} // namespace halvex
