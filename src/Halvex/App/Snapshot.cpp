/*
 * Draws the panel and the onboarding pages into images without putting a window on screen, and
 * saves them as PNG files. renderThemes drives it: in onboarding mode it renders just those pages,
 * otherwise it sets the shared view model to an expanded panel and goes through themes and tabs,
 * then through extras that alter the services' state. Each panel picture comes from a temporary
 * widget tree that is shown off screen, settled, rendered and destroyed. A picture that can't be
 * drawn or saved is left out of the returned paths, and the run goes on.
 */
#include "Halvex/App/Snapshot.h"

#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/ExpandedView.h"
#include "Halvex/Views/TabTable.h"

#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Views/NotchShape.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace halvex::Snapshot {

namespace {

// Set when renderThemes starts and not reset, so active() stays true for the rest of the process.
bool g_active = false;

QStringList pieces(const QString& value)
{
    return value.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The panel's background for the snapshot: black behind the 32-point band,
// then the theme's gradient (without the band: the gradient alone).
class SnapshotBackdrop : public QWidget {
public:
    explicit SnapshotBackdrop(const Theme& theme, bool band = true) : m_theme(theme), m_band(band) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Stops are fractions of the height: at 400 the band is black down to 0.06 and reaches the
        // theme's top colour at 0.14. The clamps matter for low panels, since Qt refuses stops
        // beyond 1; at 20 the first would be 1.2.
        const qreal h = height();
        QPainter p(this);
        QLinearGradient gradient(0, 0, 0, h);
        if (m_band) {
            gradient.setColorAt(0, NamedColor::black());
            gradient.setColorAt(std::min<qreal>(0.75 * 32 / h, 1), NamedColor::black());
            gradient.setColorAt(std::min<qreal>(32 / h + 0.06, 1), m_theme.top);
        } else {
            gradient.setColorAt(0, m_theme.top);
        }
        gradient.setColorAt(1, m_theme.bottom);
        p.fillRect(rect(), gradient);
    }

private:
    Theme m_theme;
    bool m_band;
};

// Lets the views settle as they do on screen before a frame is drawn: layouts
// are redone, and lists sized, through posted events, and handling them may
// post more. Nothing waits: only what is already posted is handled.
void settle()
{
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents();
}

bool writePng(const QImage& image, const QString& path)
{
    if (image.isNull())
        return false;
    // Encoded in memory first, so a failed encoding leaves a file already at `path` untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// One id per line, in the order of `tabs`, with a line feed after the last too; an empty list
// leaves an empty file.
void writeTabIds(const QString& path, const std::vector<NotchTab>& tabs)
{
    QByteArray text;
    for (NotchTab tab : tabs)
        text += NotchTabs::rawValue(tab).toUtf8() + '\n';
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

} // namespace

bool active()
{
    return g_active;
}

Options Options::fromEnvironment()
{
    // Set but empty differs from unset: an empty HALVEX_SNAPSHOT_TABS selects no tabs, while an
    // unset one keeps the default of Options. The last two switches are on when present, whatever
    // their value.
    Options options;
    if (qEnvironmentVariableIsSet("HALVEX_SNAPSHOT_TABS"))
        options.tabs = qEnvironmentVariable("HALVEX_SNAPSHOT_TABS");
    if (qEnvironmentVariableIsSet("HALVEX_SNAPSHOT_THEMES"))
        options.themes = qEnvironmentVariable("HALVEX_SNAPSHOT_THEMES");
    options.onboarding = qEnvironmentVariableIsSet("HALVEX_SNAPSHOT_ONBOARDING");
    options.extras = qEnvironmentVariableIsSet("HALVEX_SNAPSHOT_EXTRAS");
    return options;
}

// Without a value the tabs are tasks and settings. Order and repeats are kept, empty pieces and
// names that fromRaw doesn't know are skipped, and "all" counts only as the whole value.
std::vector<NotchTab> tabList(const std::optional<QString>& value)
{
    if (value == QStringLiteral("all"))
        return NotchTabs::all();
    std::vector<NotchTab> tabs;
    for (const QString& piece : pieces(value.value_or(QStringLiteral("tasks,settings")))) {
        if (auto tab = NotchTabs::fromRaw(piece))
            tabs.push_back(*tab);
    }
    return tabs;
}

// Follows the order of Theme::all(), not of the filter, so naming a theme twice doesn't repeat it.
// No value means all themes, an empty one none.
std::vector<Theme> themeList(const std::optional<QString>& value)
{
    std::vector<Theme> themes;
    const QStringList filter = value ? pieces(*value) : QStringList();
    for (const Theme& theme : Theme::all()) {
        if (!value || filter.contains(theme.id))
            themes.push_back(theme);
    }
    return themes;
}

QImage renderPanel(const ViewContext& context, const Theme& theme)
{
    NotchViewModel& vm = context.vm;
    const QSize size = vm.expandedSize().toSize();
    auto backdrop = std::make_unique<SnapshotBackdrop>(theme);
    backdrop->setAttribute(Qt::WA_DontShowOnScreen);
    backdrop->setFixedSize(size);
    ViewEnvironment::setTheme(backdrop.get(), theme);
    ViewEnvironment::setRendersStill(backdrop.get(), true);
    auto* view = new ExpandedView(context, tabTable(), backdrop.get());
    view->setGeometry(14, 0, size.width() - 28, size.height());
    // Qt puts off layout work for widgets that haven't been shown, so the tree is shown, though
    // not on screen, before its posted events are handled.
    backdrop->show();
    settle();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    backdrop->render(&image);
    // Clip to the notch shape with smooth edges: keep only what lies inside it.
    {
        QImage mask(size, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.fillPath(NotchShape{ 14, 24 }.path(QRectF(QPointF(0, 0), QSizeF(size))), Qt::black);
        m.end();
        QPainter p(&image);
        // DestinationIn multiplies the panel by the mask's alpha: pixels inside stay, those
        // outside are cleared, and a half-covered edge pixel keeps about half.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    backdrop->hide();
    return image;
}

QImage renderWholePage(const ViewContext& context, const Theme& theme, NotchTab tab)
{
    const TabDescriptor& row = NotchTabs::descriptor(tab);
    // The null image makes writePng return false, so a tab without a builder yields no file.
    if (!row.build)
        return {};
    const int width = qRound(context.vm.expandedSize().width());
    constexpr int inset = 14;
    auto backdrop = std::make_unique<SnapshotBackdrop>(theme, false);
    backdrop->setAttribute(Qt::WA_DontShowOnScreen);
    ViewEnvironment::setTheme(backdrop.get(), theme);
    ViewEnvironment::setRendersStill(backdrop.get(), true);
    QWidget* page = row.build(context, backdrop.get());
    const int pageWidth = width - 2 * inset;
    // The width is fixed first, with a provisional height of 1, because a page whose height
    // depends on its width can be measured only once that width is known. With a panel 640 wide
    // the page gets 612, and a page height of 900 gives a backdrop of 640 x 928.
    page->resize(pageWidth, 1);
    settle();
    const int pageHeight = page->hasHeightForWidth() ? page->heightForWidth(pageWidth) : page->sizeHint().height();
    page->setGeometry(inset, inset, pageWidth, pageHeight);
    backdrop->setFixedSize(width, pageHeight + 2 * inset);
    backdrop->show();
    settle();

    QImage image(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    backdrop->render(&image);
    backdrop->hide();
    return image;
}

std::vector<QString> renderOnboarding(const QString& folder, const std::vector<OnboardingPage>& pages)
{
    QDir().mkpath(folder);
    std::vector<QString> written;
    for (const OnboardingPage& page : pages) {
        // A missing builder or a null result skips the page; a view that is built is deleted at
        // the end of its round.
        std::unique_ptr<QWidget> view(page.build ? page.build() : nullptr);
        if (!view)
            continue;
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->adjustSize();
        view->show();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image);
        const QString path = QDir(folder).filePath(QStringLiteral("onboarding-%1.png").arg(page.number));
        if (writePng(image, path))
            written.push_back(path);
    }
    return written;
}

std::vector<QString> renderThemes(const QString& folder, NotchViewModel& vm,
    const std::function<const ViewContext&()>& panel, const Options& options,
    const std::vector<OnboardingPage>& onboardingPages)
{
    g_active = true;
    // Returns before panel() is called, so nothing behind the panel is built for the onboarding
    // pages.
    if (options.onboarding)
        return renderOnboarding(folder, onboardingPages);

    const ViewContext& context = panel();
    QDir().mkpath(folder);
    vm.setNotchSize({ 185, 32 });
    vm.setExpanded(true);
    const std::vector<NotchTab> tabs = tabList(options.tabs);
    writeTabIds(QDir(folder).filePath(QStringLiteral("tabs.txt")), tabs);
    // With two themes, the default tabs and no extras this gives 2 x 2 = 4 images; extras add one
    // full settings page per theme, making 6.
    std::vector<QString> written;
    for (const Theme& theme : themeList(options.themes)) {
        for (NotchTab tab : tabs) {
            vm.setTab(tab);
            const QImage image = renderPanel(context, theme);
            const QString path
                = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(theme.id, NotchTabs::rawValue(tab)));
            if (writePng(image, path))
                written.push_back(path);
            if (options.extras && tab == NotchTab::music && context.services.media().isPlaying()) {
                // Once more with the player paused, then playing again.
                MediaService& media = context.services.media();
                media.playPause();
                const QString paused = QDir(folder).filePath(QStringLiteral("%1-music-paused.png").arg(theme.id));
                if (writePng(renderPanel(context, theme), paused))
                    written.push_back(paused);
                // Toggled back so that the isPlaying() check, made afresh for each theme, can find
                // the player playing again.
                media.playPause();
            }
        }
        if (options.extras && std::find(tabs.begin(), tabs.end(), NotchTab::settings) != tabs.end()) {
            const QString path = QDir(folder).filePath(QStringLiteral("%1-settings-full.png").arg(theme.id));
            if (writePng(renderWholePage(context, theme, NotchTab::settings), path))
                written.push_back(path);
        }
    }
    // The Agents tab shows its sample sessions above; without them it is the
    // connect screen, rendered as <theme>-agents-connect.png.
    if (options.extras && std::find(tabs.begin(), tabs.end(), NotchTab::agents) != tabs.end()) {
        // Comes after the theme loop because it empties the hub, and the sessions aren't put back.
        AgentHub& hub = context.services.agents();
        while (!hub.sessions().empty())
            hub.removeSession(hub.sessions().front().id);
        vm.setTab(NotchTab::agents);
        for (const Theme& theme : themeList(options.themes)) {
            const QString path = QDir(folder).filePath(QStringLiteral("%1-agents-connect.png").arg(theme.id));
            if (writePng(renderPanel(context, theme), path))
                written.push_back(path);
        }
    }
    // A focus session as it looks while it runs. Nothing is recorded: the
    // session is ended well within a minute, and no sound plays on the inert
    // platform.
    const std::vector<Theme> themes = themeList(options.themes);
    FocusTimer& focus = context.services.focus();
    // Only an idle timer is used, so a session already under way is neither relabelled nor
    // stopped. One picture is made, in the first chosen theme.
    if (options.extras && !themes.empty() && focus.state() == FocusTimer::State::idle
        && std::find(tabs.begin(), tabs.end(), NotchTab::focus) != tabs.end()) {
        const QString label = focus.label();
        focus.setLabel(QStringLiteral("Deep work"));
        focus.start();
        vm.setTab(NotchTab::focus);
        const QImage image = renderPanel(context, themes.front());
        const QString path = QDir(folder).filePath(QStringLiteral("%1-focus-running.png").arg(themes.front().id));
        if (writePng(image, path))
            written.push_back(path);
        focus.stop();
        focus.setLabel(label);
    }
    return written;
}

} // namespace halvex::Snapshot
