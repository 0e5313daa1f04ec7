#pragma once

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/ViewContext.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace halvex {

// The support mode that renders the expanded panel (or the onboarding pages) to
// PNG files without showing a window: one image per theme and tab, named
// "<theme id>-<tab>.png", one pixel per point. Started when HALVEX_SNAPSHOT_DIR
// is set; HALVEX_SNAPSHOT_TABS, HALVEX_SNAPSHOT_THEMES and
// HALVEX_SNAPSHOT_ONBOARDING choose what is rendered. HALVEX_SNAPSHOT_EXTRAS
// adds the images that show more than one state of a tab, each in the theme
// its name gives: the Settings tab, taller than the panel, whole as
// "<theme id>-settings-full.png"; the Music tab with its player paused as
// "<theme id>-music-paused.png"; the Agents tab's connect screen as
// "<theme id>-agents-connect.png"; the Clips tab's clipboard section as
// "<theme id>-clips-clipboard.png"; and a running focus session as
// "<first theme id>-focus-running.png". Beside the images it writes "tabs.txt",
// the ids of the tabs it rendered, one a line, so that a check of the images
// knows every tab without naming them itself.
namespace Snapshot {

// True once an export has begun; the settings tab then lays out all its rows.
bool active();

struct Options {
    std::optional<QString> tabs; // HALVEX_SNAPSHOT_TABS; "tasks,settings" when absent, "all" for every tab
    std::optional<QString> themes; // HALVEX_SNAPSHOT_THEMES; every theme when absent
    bool onboarding = false; // HALVEX_SNAPSHOT_ONBOARDING is present, whatever its value
    bool extras = false; // HALVEX_SNAPSHOT_EXTRAS is present, whatever its value

    static Options fromEnvironment();
};

// The tabs to render: "all" is every tab in tab-bar order; anything else is
// split at commas, empty pieces dropped, each piece kept only when it is
// exactly a tab's raw value; duplicates stay.
std::vector<NotchTab> tabList(const std::optional<QString>& value);
// The themes to render, in the built-in order, kept when their id is in the list.
std::vector<Theme> themeList(const std::optional<QString>& value);

// The expanded panel for the tab of the context's view model, as the snapshot
// draws it: the panel's background gradient, clipped to the notch shape, in
// the theme given.
QImage renderPanel(const ViewContext& context, const Theme& theme);

// The page of a tab alone at its whole height (it lays out all its rows in a
// still image), on the theme's gradient, as wide as the panel's content.
QImage renderWholePage(const ViewContext& context, const Theme& theme, NotchTab tab);

// One onboarding page: its number and a view of it (the caller owns the view).
struct OnboardingPage {
    int number = 0;
    std::function<QWidget*()> build;
};

// Writes the images and "tabs.txt" into `folder` (created when missing; errors
// are ignored); answers the images written. With `options.onboarding` only the onboarding
// pages are rendered and `panel` is never asked for.
std::vector<QString> renderThemes(const QString& folder, NotchViewModel& vm,
    const std::function<const ViewContext&()>& panel, const Options& options,
    const std::vector<OnboardingPage>& onboardingPages = {});

// The onboarding images, "onboarding-<n>.png", each at the size its view takes.
std::vector<QString> renderOnboarding(const QString& folder, const std::vector<OnboardingPage>& pages);

} // namespace Snapshot

} // namespace halvex
