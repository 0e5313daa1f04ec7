#include "Halvex/Views/Settings/SettingsView.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Services/FeedServer.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Services/UpdateChecker.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/Controls/Switch.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Settings/SettingsControls.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"
#include "support/Drawn.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace halvex {
namespace {

class SettingsViewTest : public test::TaskViewFixture {
protected:
    SettingsView* makeView()
    {
        auto* view = new SettingsView(context(), host.get());
        view->resize(host->size());
        return view;
    }

    ThemeManager& themes() { return services.themes(); }
};

TEST_F(SettingsViewTest, SectionsComeInOrderAndScrollExceptInAStillImage)
{
    SettingsView* view = makeView();
    EXPECT_EQ(view->sectionTitles(),
        (QStringList{ QStringLiteral("THEME"), QStringLiteral("TOP BAR"), QStringLiteral("ACCENT"),
            QStringLiteral("TEXT SIZE"), QStringLiteral("PANEL SIZE"), QStringLiteral("BEHAVIOUR"),
            QStringLiteral("TASK LIST"), QStringLiteral("AI AGENTS"), QStringLiteral("AI ASSISTANTS (MCP)") }));
    EXPECT_NE(view->scrollArea(), nullptr);
    // No update is known: the row takes no room.
    EXPECT_TRUE(view->updateRow()->isHidden());

    ViewEnvironment::setRendersStill(host.get(), true);
    SettingsView* still = makeView();
    EXPECT_EQ(still->scrollArea(), nullptr);
    EXPECT_EQ(still->findChild<QScrollArea*>(), nullptr);

    // Given less room than the page needs, the page keeps its full height and
    // runs past the bottom instead of squeezing its rows onto each other.
    const int full = still->heightForWidth(600);
    ASSERT_GT(full, 300);
    still->resize(600, 300);
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->show();
    const auto top = [still](const QWidget* row) { return row->mapTo(still, QPoint(0, 0)).y(); };
    EXPECT_GE(top(still->openToHomeSwitch()), top(still->hoverSwitch()) + still->hoverSwitch()->sizeHint().height());
    EXPECT_GT(top(still->mcpSwitch()), 300);
}

// The page is longer than the panel. Whichever way the keyboard brings the
// focus to a control, from outside the page too, the page shows it with its
// whole ring, wherever the page was scrolled to: the last switch at the page's
// end too, in the regular panel, and in a page so narrow that the theme grid
// fills it to its trailing edge.
TEST_F(SettingsViewTest, EveryControlTheKeyboardReachesIsScrolledIntoSightWithItsRing)
{
    for (const int width : { 700, 600 }) {
        SCOPED_TRACE(width);
        QWidget window;
        ViewEnvironment::setTheme(&window, Theme::all().front());
        window.resize(700, 400);
        auto* outside = new QLineEdit(&window);
        outside->setGeometry(0, 0, 700, 30);
        auto* view = new SettingsView(context(), &window);
        view->setGeometry(0, 40, width, 360);
        FocusRing ring(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QScrollArea* area = view->scrollArea();
        ASSERT_NE(area, nullptr);
        ASSERT_GT(area->widget()->height(), area->viewport()->height());
        const QColor ringColor = focusRingColor(ViewEnvironment::theme(&window));
        const QRect viewport(area->viewport()->mapTo(&window, QPoint(0, 0)), area->viewport()->size());

        QStringList hidden;
        int trailing = 0; // the rightmost edge of a control reached
        const auto check = [&](const char* how) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused || !area->widget()->isAncestorOf(focused))
                return;
            const QString name
                = QString::fromLatin1(how) + u'/' + QString::fromLatin1(focused->metaObject()->className());
            // The control lies between the view's top and bottom, and most of its
            // ring is drawn (a round control's ring misses the corners), on every
            // side out to its outermost line.
            const QRect control(focused->mapTo(&window, QPoint(0, 0)), focused->size());
            trailing = std::max(trailing, control.right());
            QWidget* ringed = ring.target();
            if (!ringed || control.top() < viewport.top() || control.bottom() > viewport.bottom()) {
                hidden << name;
                return;
            }
            const QImage drawn = window.grab().toImage();
            const QStringList cut = test::ringSidesCut(drawn, &window, ringed, ringColor);
            if (test::ringPixelsAround(drawn, &window, ringed, ringColor) <= test::ringShowsAbove(ringed) / 2
                || !cut.isEmpty())
                hidden << name + u' ' + cut.join(u'+');
        };

        // Backtab from outside lands on the page's last control (a switch), far below its top.
        outside->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(outside, Qt::Key_Backtab);
        if (QApplication::focusWidget() == area) // the view itself, a stop for scrolling by keys
            QTest::keyClick(area, Qt::Key_Backtab);
        ASSERT_TRUE(area->widget()->isAncestorOf(QApplication::focusWidget()));
        ASSERT_GT(area->verticalScrollBar()->value(), 0);
        check("backtab");

        // The wheel has scrolled the page to its end; Tab from outside comes in at
        // its top and goes on through the whole page.
        outside->setFocus(Qt::OtherFocusReason);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        int reached = 0;
        for (int step = 0; step < 80; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == outside)
                break;
            ++reached;
            check("tab");
        }
        EXPECT_GT(reached, 5);
        EXPECT_EQ(hidden.join(QStringLiteral(", ")).toStdString(), "");
        if (width == 600) {
            EXPECT_GE(trailing + Look::focusRingReach, viewport.right() - 1) << "a control at the trailing edge";
        }
    }
}

TEST_F(SettingsViewTest, ATapOnASwatchChoosesItsThemeAndEveryTileShowsTheChosenAccent)
{
    SettingsView* view = makeView();
    const auto& swatches = view->themeGrid()->swatches();
    ASSERT_EQ(swatches.size(), Theme::all().size());
    EXPECT_TRUE(swatches[0]->isSelected());

    swatches[2]->click();
    EXPECT_EQ(themes().themeID(), Theme::all()[2].id);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("theme")), Theme::all()[2].id);
    EXPECT_FALSE(swatches[0]->isSelected());
    EXPECT_TRUE(swatches[2]->isSelected());
    for (size_t i = 0; i < swatches.size(); ++i)
        EXPECT_EQ(swatches[i]->theme().accent, Theme::all()[i].accent); // no override: each its own

    // An override reaches every tile; the theme-default dot keeps the base theme's accent.
    const auto& dots = view->accentDots();
    ASSERT_EQ(dots.size(), 9u);
    dots[5]->click(); // teal
    EXPECT_EQ(themes().accent(), AccentChoice::teal);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("accent")), QStringLiteral("teal"));
    for (ThemeSwatch* swatch : swatches)
        EXPECT_EQ(swatch->theme().accent, NamedColor::teal());
    EXPECT_EQ(dots[0]->fill(), Theme::all()[2].accent);
    EXPECT_EQ(dots[0]->toolTip(), QStringLiteral("Theme default"));
    EXPECT_EQ(dots[5]->toolTip(), QStringLiteral("Teal"));
    // The ring is always laid out; only its width changes.
    EXPECT_DOUBLE_EQ(dots[5]->ringWidth(), 2);
    EXPECT_DOUBLE_EQ(dots[0]->ringWidth(), 0);
    EXPECT_EQ(dots[0]->size(), dots[5]->size());
}

// A still image of a theme shows that theme as the chosen one, and the
// default accent dot takes its accent; the user's choice stays as it was.
TEST_F(SettingsViewTest, AStillImageShowsItsOwnThemeAsTheChosenOne)
{
    themes().setThemeID(QStringLiteral("midnight"));
    const Theme& paper = Theme::all()[6];
    ASSERT_EQ(paper.id, QStringLiteral("paper"));
    ViewEnvironment::setTheme(host.get(), paper);
    ViewEnvironment::setRendersStill(host.get(), true);
    SettingsView* view = makeView();
    const auto& swatches = view->themeGrid()->swatches();
    for (size_t i = 0; i < swatches.size(); ++i)
        EXPECT_EQ(swatches[i]->isSelected(), swatches[i]->theme().id == paper.id) << i;
    EXPECT_EQ(view->accentDots()[0]->fill(), paper.accent);
    EXPECT_EQ(themes().themeID(), QStringLiteral("midnight"));
}

TEST_F(SettingsViewTest, AnUnknownThemeSelectsNoSwatchAndTheDefaultDotTakesTheFirstAccent)
{
    themes().setThemeID(QStringLiteral("gone"));
    SettingsView* view = makeView();
    for (ThemeSwatch* swatch : view->themeGrid()->swatches())
        EXPECT_FALSE(swatch->isSelected());
    EXPECT_EQ(view->accentDots()[0]->fill(), Theme::all().front().accent);
}

TEST_F(SettingsViewTest, PickersAssignTheServiceValues)
{
    SettingsView* view = makeView();
    EXPECT_EQ(view->topBarPicker()->segments(), (QStringList{ QStringLiteral("Solid"), QStringLiteral("Glass") }));
    EXPECT_EQ(view->topBarNote()->text(), QStringLiteral("Solid black — blends into the notch"));
    view->topBarPicker()->choose(1);
    EXPECT_EQ(themes().topBar(), TopBarStyle::glass);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("topBar")), QStringLiteral("Glass"));
    EXPECT_EQ(view->topBarNote()->text(), QStringLiteral("See-through glass, like the desktop’s top bar"));

    EXPECT_EQ(view->textSizePicker()->segments(),
        (QStringList{ QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large") }));
    EXPECT_EQ(view->textSizePicker()->width(), 210);
    view->textSizePicker()->choose(2);
    EXPECT_EQ(themes().textSize(), TextSize::large);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("textSize")), QStringLiteral("Large"));

    EXPECT_EQ(view->panelSizePicker()->width(), 230);
    view->panelSizePicker()->choose(0);
    EXPECT_EQ(vm.panelSize(), PanelSize::compact);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("panelSize")), QStringLiteral("Compact"));

    // A change made elsewhere shows at once.
    themes().setTextSize(TextSize::small);
    EXPECT_EQ(view->textSizePicker()->selected(), 0);
}

TEST_F(SettingsViewTest, BehaviourSwitchesStartFromThePreferencesAndWriteThemBack)
{
    prefs.setBool(QStringLiteral("hoverToExpand"), false);
    SettingsView* view = makeView();
    EXPECT_FALSE(view->hoverSwitch()->isChecked());
    EXPECT_TRUE(view->openToHomeSwitch()->isChecked()); // absent reads as on
    EXPECT_EQ(view->hoverSwitch()->text(), QStringLiteral("Open when hovering over the notch"));
    EXPECT_EQ(view->openToHomeSwitch()->text(), QStringLiteral("Always open to Home"));
    // Showing the tab writes nothing.
    EXPECT_FALSE(prefs.contains(QStringLiteral("openToHome")));

    view->hoverSwitch()->click();
    EXPECT_EQ(prefs.boolValue(QStringLiteral("hoverToExpand")), true);
    view->openToHomeSwitch()->click();
    EXPECT_EQ(prefs.boolValue(QStringLiteral("openToHome")), false);
    EXPECT_FALSE(NotchViewModel::openToHome(prefs));
}

// The Behaviour section tells where the shortcut works, as start-up finds
// out (the desktop's portal answers later), and nothing when there is nothing to say.
TEST_F(SettingsViewTest, BehaviourTellsWhereTheShortcutWorks)
{
    SettingsView* view = makeView();
    auto* hint = view->findChild<ScaledText*>(QStringLiteral("shortcutHint"));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isHidden());
    const QString text = QStringLiteral("Alt+N works while a window of an X11 program has the keyboard.");
    vm.setShortcutHint(text);
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(hint->text(), text);
    vm.setShortcutHint({});
    EXPECT_TRUE(hint->isHidden());
}

TEST_F(SettingsViewTest, SetAsidePreferencesAreNamedUntilDismissed)
{
    EXPECT_TRUE(makeView()->preferencesNotice()->isHidden());

    const QString aside
        = QString::fromStdString((home.path() / "config" / "preferences.unreadable-1700000000.json").string());
    prefs.setString(Preferences::setAsideNoticeKey, aside);
    SettingsView* view = makeView();
    EXPECT_FALSE(view->preferencesNotice()->isHidden());
    EXPECT_TRUE(
        view->preferencesNoticeText()->text().contains(QStringLiteral("“preferences.unreadable-1700000000.json”")))
        << view->preferencesNoticeText()->text().toStdString();
    EXPECT_EQ(view->preferencesNoticeText()->toolTip(), aside);

    view->dismissPreferencesNoticeButton()->click();
    EXPECT_TRUE(view->preferencesNotice()->isHidden());
    EXPECT_FALSE(prefs.contains(Preferences::setAsideNoticeKey));
    EXPECT_TRUE(makeView()->preferencesNotice()->isHidden());
}

TEST_F(SettingsViewTest, UpdateRowShowsANewerReleaseAndOpensItsDownload)
{
    test::FeedServer server;
    server.answer(200, R"({"version":"2.1","download_url":"https://example.org/get","notes":"Faster"})");
    Services withFeed{ ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; },
        home.path() / "data" / "Orvane", nullptr, opener, server.base(), QStringLiteral("1.0"),
        test::fakePlatformProviders() } };
    SettingsView view(ViewContext(vm, withFeed), host.get());
    EXPECT_TRUE(view.updateRow()->isHidden());
    withFeed.updates().check();
    ASSERT_TRUE(test::waitUntil([&] { return withFeed.updates().available().has_value(); }));
    EXPECT_FALSE(view.updateRow()->isHidden());
    EXPECT_EQ(view.updateText()->text(), QStringLiteral("Orvane 2.1 is available — Faster"));
    view.downloadButton()->click();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://example.org/get")));
}

} // namespace
} // namespace halvex
