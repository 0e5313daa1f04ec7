/*
 * Checks how stored preference strings become a theme, accent, text size and top bar style, and
 * how these reach fonts and widgets. The fixture tests write strings to a temporary preferences
 * file and compare what a ThemeManager loads from it; its setters are checked through the stored
 * strings and a second manager. The remaining tests need no preferences: they pin the built-in
 * theme table, font scaling, and what widgets take from their ancestors.
 */
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Views/ViewEnvironment.h"

#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace halvex {
namespace {

class ThemeManagerTest : public ::testing::Test {
protected:
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };

    // Writes the raw string past ThemeManager, so spellings it does not recognise can be tested.
    // Call it before building the manager that should load them.
    void store(const char* key, const char* value)
    {
        prefs.setString(QString::fromUtf8(key), QString::fromUtf8(value));
    }
};

TEST_F(ThemeManagerTest, EmptyPreferences)
{
    ThemeManager themes(prefs);
    EXPECT_EQ(themes.themeID(), QStringLiteral("midnight"));
    EXPECT_EQ(themes.accent(), AccentChoice::theme);
    EXPECT_EQ(themes.textSize(), TextSize::medium);
    EXPECT_EQ(themes.topBar(), TopBarStyle::solid);
    EXPECT_EQ(themes.theme(), Theme::all()[0]);
    EXPECT_EQ(themes.theme().accent, NamedColor::orange());
    EXPECT_FALSE(prefs.contains(QStringLiteral("theme"))); // loading writes nothing
}

TEST_F(ThemeManagerTest, AccentOverrideKeepsTheRestOfTheTheme)
{
    store("theme", "ocean");
    store("accent", "orange");
    ThemeManager themes(prefs);
    // Ocean is third in the table, and the assertion below guards the index. Comparing whole
    // themes then shows that nothing but the accent differs.
    Theme expected = Theme::all()[2];
    ASSERT_EQ(expected.id, QStringLiteral("ocean"));
    expected.accent = NamedColor::orange();
    EXPECT_EQ(themes.theme(), expected);
}

// Each stored string and what it loads as; the rules are exact and case-sensitive.
TEST_F(ThemeManagerTest, LoadingTable)
{
    // The first four fields are the stored strings, the rest what they load as. themeID is the id
    // as kept, resolvedID the theme really used: "Ocean" is kept but matches no built-in id, so it
    // resolves to midnight, the first theme.
    struct Case {
        const char* theme;
        const char* accent;
        const char* textSize;
        const char* topBar;
        const char* themeID;
        AccentChoice accentChoice;
        TextSize size;
        TopBarStyle bar;
        const char* resolvedID;
    };
    // The expected case differs by key: accents are lower case, so "Orange" falls back to the
    // theme's own, while sizes and bars are capitalised, so "small" gives medium and "glass" gives
    // solid.
    const Case cases[] = {
        { "sand", "Orange", "small", "glass", "sand", AccentChoice::theme, TextSize::medium, TopBarStyle::solid,
            "sand" },
        { "Ocean", "teal", "Small", "Glass", "Ocean", AccentChoice::teal, TextSize::small, TopBarStyle::glass,
            "midnight" },
        { "aurora", "red", "Large", "Solid", "aurora", AccentChoice::red, TextSize::large, TopBarStyle::solid,
            "midnight" },
        { "paper", "", "Medium", "", "paper", AccentChoice::theme, TextSize::medium, TopBarStyle::solid, "paper" },
    };
    for (const Case& c : cases) {
        store("theme", c.theme);
        store("accent", c.accent);
        store("textSize", c.textSize);
        store("topBar", c.topBar);
        ThemeManager themes(prefs);
        EXPECT_EQ(themes.themeID(), QString::fromUtf8(c.themeID));
        EXPECT_EQ(themes.accent(), c.accentChoice) << c.accent;
        EXPECT_EQ(themes.textSize(), c.size) << c.textSize;
        EXPECT_EQ(themes.topBar(), c.bar) << c.topBar;
        EXPECT_EQ(themes.theme().id, QString::fromUtf8(c.resolvedID));
        // An unknown id stays stored as it is.
        EXPECT_EQ(prefs.stringValue(QStringLiteral("theme")), QString::fromUtf8(c.theme));
    }
    prefs.setBool(QStringLiteral("theme"), true); // not a string: absent
    EXPECT_EQ(ThemeManager(prefs).themeID(), QStringLiteral("midnight"));
}

TEST_F(ThemeManagerTest, EveryAssignmentIsAnnouncedAndWritten)
{
    ThemeManager themes(prefs);
    int announced = 0;
    int written = 0;
    QObject::connect(&themes, &ThemeManager::changed, [&] { ++announced; });
    QObject::connect(
        &prefs, &Preferences::changed, [&](const QString& key) { written += key == QLatin1String("textSize"); });
    themes.setTextSize(TextSize::large);
    // The value is unchanged, yet it is announced and written again, so listeners cannot take the
    // signal as proof of a change.
    themes.setTextSize(TextSize::large);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("textSize")), QStringLiteral("Large"));

    themes.setThemeID(QStringLiteral("forest"));
    themes.setAccent(AccentChoice::purple);
    themes.setTopBar(TopBarStyle::glass);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("theme")), QStringLiteral("forest"));
    EXPECT_EQ(prefs.stringValue(QStringLiteral("accent")), QStringLiteral("purple"));
    EXPECT_EQ(prefs.stringValue(QStringLiteral("topBar")), QStringLiteral("Glass"));
    // A fresh manager has only the stored strings to go on, so this checks the full round trip.
    ThemeManager reloaded(prefs);
    EXPECT_EQ(reloaded.theme().id, QStringLiteral("forest"));
    EXPECT_EQ(reloaded.theme().accent, NamedColor::purple());
    EXPECT_EQ(reloaded.textSize(), TextSize::large);
    EXPECT_EQ(reloaded.topBar(), TopBarStyle::glass);
}

TEST(ThemeTableTest, BuiltInThemes)
{
    // Order matters as well as content, since tests pick themes by index: 0 is midnight, 2 ocean,
    // 6 paper.
    const char* ids[] = { "midnight", "graphite", "ocean", "forest", "sunset", "lavender", "paper", "sand" };
    ASSERT_EQ(Theme::all().size(), std::size(ids));
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        const Theme& theme = Theme::all()[i];
        EXPECT_EQ(theme.id, QString::fromUtf8(ids[i]));
        EXPECT_EQ(theme.isLight, theme.id == QLatin1String("paper") || theme.id == QLatin1String("sand")) << ids[i];
        EXPECT_EQ(theme.top.alpha(), 255);
    }
    EXPECT_EQ(Theme::all()[7].accent, QColor(194, 65, 12));
    EXPECT_EQ(Theme::all()[1].bottom, QColor(44, 44, 48));
    EXPECT_EQ(Theme::all()[6].bottom, NamedColor::white());
    // This choice has no colour of its own; the empty result leaves the theme's accent in place.
    EXPECT_FALSE(accentColor(AccentChoice::theme));
    EXPECT_EQ(accentColor(AccentChoice::teal), NamedColor::teal());
    EXPECT_EQ(allAccentChoices().size(), 9u);
    EXPECT_EQ(rawValue(TopBarStyle::solid), QStringLiteral("Solid"));
}

TEST(ScaledFontTest, SizeFollowsTheScale)
{
    EXPECT_NEAR(fontSizeInPoints(scaledFont(12, 0.9)), 10.8, 1e-9);
    // The large scale works out as 14.95 / 13 = 1.15.
    EXPECT_NEAR(fontSizeInPoints(scaledFont(13, textScale(TextSize::large))), 14.95, 1e-9);
    EXPECT_EQ(scaledFont(12, 1.0).weight(), QFont::Normal);
    EXPECT_EQ(scaledFont(12, 1.0, QFont::Bold).weight(), QFont::Bold);
    // Any one of three signs is enough: the requested fixed pitch, the typewriter hint, or the
    // pitch of the font actually found, which depends on the fonts installed.
    EXPECT_TRUE(scaledFont(12, 1.0, QFont::Normal, FontDesign::monospaced).fixedPitch()
        || scaledFont(12, 1.0, QFont::Normal, FontDesign::monospaced).styleHint() == QFont::TypeWriter
        || QFontInfo(scaledFont(12, 1.0, QFont::Normal, FontDesign::monospaced)).fixedPitch());
}

TEST(ViewEnvironmentTest, ChildrenInheritThemeAndScale)
{
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    QWidget outside;
    EXPECT_EQ(ViewEnvironment::theme(&outside), Theme::all()[0]);
    EXPECT_DOUBLE_EQ(ViewEnvironment::textScale(&outside), 1.0);
    EXPECT_NEAR(fontSizeInPoints(scaledFont(&outside, 12)), 12.0, 1e-9);

    int leafEvents = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) { }
        // Returning false lets the event go on to the widget, so counting does not alter what is
        // tested.
        bool eventFilter(QObject*, QEvent* e) override
        {
            *count += e->type() == ViewEnvironment::changedEvent();
            return false;
        }
    } counter(&leafEvents);
    leaf->installEventFilter(&counter);

    ViewEnvironment::setTheme(&root, Theme::all()[6]);
    ViewEnvironment::setTextScale(&root, 0.9);
    EXPECT_EQ(ViewEnvironment::theme(leaf).id, QStringLiteral("paper"));
    EXPECT_DOUBLE_EQ(ViewEnvironment::textScale(leaf), 0.9);
    EXPECT_NEAR(fontSizeInPoints(scaledFont(leaf, 12)), 10.8, 1e-9);
    // One event for the theme and one for the scale, though both were set on root, two levels
    // above.
    EXPECT_EQ(leafEvents, 2);

    ViewEnvironment::setTheme(middle, Theme::all()[2]); // a nearer ancestor wins
    EXPECT_EQ(ViewEnvironment::theme(leaf).id, QStringLiteral("ocean"));
    EXPECT_EQ(ViewEnvironment::theme(&root).id, QStringLiteral("paper"));
}

} // namespace
} // namespace halvex
