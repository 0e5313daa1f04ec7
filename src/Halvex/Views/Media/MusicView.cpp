/*
 * Shows the track that the media service reports, or a page with buttons to open installed players
 * when there is none. Clicks, slider moves and the Space key go to the service, and its `changed`
 * signal leads to refresh, which reads the state back into the widgets instead of assuming that a
 * request worked. The running time takes a lighter path, showPosition, driven by the service and
 * by a timer that runs while the view is visible and the track has a length. Two things live here
 * alone: the position being scrubbed, which overrides the service's until release, and whether the
 * link was copied.
 */
#include "Halvex/Views/Media/MusicView.h"

#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Media/Artwork.h"
#include "Halvex/Views/Media/MediaControls.h"
#include "Halvex/Views/ViewContext.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace halvex {

MusicView::MusicView(const ViewContext& context, QWidget* parent) : QWidget(parent), m_media(context.services.media())
{
    m_pages = new QStackedLayout(this);
    m_player = buildPlayer();
    m_empty = buildEmpty();
    m_pages->addWidget(m_player);
    m_pages->addWidget(m_empty);

    // Moves the time on between the service's own position signals; updateScrubTimer decides when
    // it runs.
    m_scrubTimer.setInterval(1000);
    connect(&m_scrubTimer, &QTimer::timeout, this, &MusicView::showPosition);
    connect(&m_media, &MediaService::changed, this, &MusicView::refresh);
    connect(&m_media, &MediaService::positionChanged, this, &MusicView::showPosition);

    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // Space works wherever the focus is in the active window, as the view itself need not have it.
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, [this] { m_media.playPause(); });

    // Both calls use the widgets of both pages without null checks, so the pages must be built by
    // now.
    applyStyle();
    refresh();
}

QWidget* MusicView::buildPlayer()
{
    auto* panel = new RoundedBacking(14, 0.04, this);
    panel->setObjectName(QStringLiteral("player"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(18);
    m_artwork = new Artwork(QImage(), 150, panel);
    row->addWidget(m_artwork, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    row->addLayout(column, 1);
    // This stretch and the one at the column's end keep the contents centred in height.
    column->addStretch(1);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = new LineLimitedLabel(2, panel);
    m_title->setObjectName(QStringLiteral("title"));
    m_artist = new ElidedLabel(Qt::ElideRight, panel);
    m_artist->setObjectName(QStringLiteral("artist"));
    m_album = new ElidedLabel(Qt::ElideRight, panel);
    m_album->setObjectName(QStringLiteral("album"));
    titles->addWidget(m_title);
    titles->addWidget(m_artist);
    titles->addWidget(m_album);
    column->addLayout(titles);

    // The slider and its two times share one widget, so refresh can hide them together for a track
    // without a length.
    m_scrubber = new QWidget(panel);
    m_scrubber->setObjectName(QStringLiteral("scrubber"));
    auto* scrub = new QVBoxLayout(m_scrubber);
    scrub->setContentsMargins(0, 0, 0, 0);
    scrub->setSpacing(2);
    m_position = new MiniSlider(m_scrubber);
    m_position->setObjectName(QStringLiteral("position"));
    scrub->addWidget(m_position);
    auto* times = new QHBoxLayout;
    m_elapsed = new QLabel(m_scrubber);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_remaining = new QLabel(m_scrubber);
    m_remaining->setObjectName(QStringLiteral("remaining"));
    times->addWidget(m_elapsed);
    times->addStretch(1);
    times->addWidget(m_remaining);
    scrub->addLayout(times);
    column->addWidget(m_scrubber);
    // A drag just records the position and shows it; the service is asked to seek once, on
    // release, not at every step.
    connect(m_position, &MiniSlider::moved, this, [this](double value) {
        m_scrubValue = value;
        showPosition();
    });
    connect(m_position, &MiniSlider::released, this, [this] {
        // Without a recorded move there is nothing to seek to.
        if (!m_scrubValue)
            return;
        const double target = *m_scrubValue;
        // Cleared before the seek, so that if the service reports a position during the call,
        // showPosition shows that one and not the scrubbed one.
        m_scrubValue.reset();
        m_media.seek(target);
        showPosition();
    });

    auto* transport = new QHBoxLayout;
    transport->setContentsMargins(0, 2, 0, 0);
    transport->setSpacing(26);
    // Adds each button to the row as it is made, so the order of the calls is the order on screen.
    // The fixed size keeps the row still when the play symbol becomes the pause symbol.
    const auto control = [&](const char* symbol, qreal size, const char* name) {
        auto* button = new SymbolButton(QString::fromUtf8(symbol), size, SymbolButton::Tint::foreground, 0, panel);
        button->setObjectName(QString::fromUtf8(name));
        button->setFixedSize(34, 34);
        transport->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    m_previous = control("backward.fill", 18, "previous");
    m_playPause = control("play.fill", 26, "playPause");
    m_next = control("forward.fill", 18, "next");
    transport->addStretch(1);
    // It has no text yet; refresh fills in the player's name.
    m_openPlayer = new PillButton(QString(), QStringLiteral("arrow.up.forward.app"), panel);
    m_openPlayer->setObjectName(QStringLiteral("openPlayer"));
    transport->addWidget(m_openPlayer, 0, Qt::AlignVCenter);
    column->addLayout(transport);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { m_media.previousTrack(); });
    connect(m_playPause, &QAbstractButton::clicked, this, [this] { m_media.playPause(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { m_media.nextTrack(); });
    connect(m_openPlayer, &QAbstractButton::clicked, this, [this] {
        // The source is asked for at the click, since it may have changed since the button was
        // last updated.
        if (const auto source = m_media.source())
            m_media.openPlayer(*source);
    });

    auto* settings = new QHBoxLayout;
    settings->setSpacing(10);
    m_shuffle = new MediaToggle(QStringLiteral("shuffle"), QStringLiteral("Shuffle"), panel);
    m_shuffle->setObjectName(QStringLiteral("shuffle"));
    m_repeat = new MediaToggle(QStringLiteral("repeat"), QStringLiteral("Repeat"), panel);
    m_repeat->setObjectName(QStringLiteral("repeat"));
    m_volume = new MiniSlider(panel);
    m_volume->setObjectName(QStringLiteral("volume"));
    // The volume is passed on and read back as 0 to 100, so it goes to the service without
    // conversion.
    m_volume->setMaximum(100);
    m_volume->setFixedWidth(110);
    m_copy = new PillButton(QStringLiteral("Copy link"), QStringLiteral("link"), panel);
    m_copy->setObjectName(QStringLiteral("copyLink"));
    // Two buttons stand for one action, and refresh shows at most one of them. Both copy, so a
    // click on "Copied" copies again.
    m_copied = new PillButton(QStringLiteral("Copied"), QStringLiteral("checkmark"), panel);
    m_copied->setObjectName(QStringLiteral("copiedLink"));
    for (PillButton* button : { m_copy, m_copied })
        button->setToolTip(QStringLiteral("Copy a link to this song"));
    settings->addWidget(m_shuffle, 0, Qt::AlignVCenter);
    settings->addWidget(m_repeat, 0, Qt::AlignVCenter);
    settings->addWidget(new SymbolMark(QStringLiteral("speaker.fill"), 10, panel), 0, Qt::AlignVCenter);
    settings->addWidget(m_volume, 0, Qt::AlignVCenter);
    settings->addWidget(new SymbolMark(QStringLiteral("speaker.wave.3.fill"), 10, panel), 0, Qt::AlignVCenter);
    settings->addWidget(m_copy, 0, Qt::AlignVCenter);
    settings->addWidget(m_copied, 0, Qt::AlignVCenter);
    settings->addStretch(1);
    column->addLayout(settings);
    // The click does not switch the toggle itself; it lights up when refresh reads the new state
    // from the service.
    connect(m_shuffle, &QAbstractButton::clicked, this, [this] { m_media.toggleShuffle(); });
    connect(m_repeat, &QAbstractButton::clicked, this, [this] { m_media.toggleRepeat(); });
    // Unlike the position, the volume follows the drag at every step and needs no release.
    connect(m_volume, &MiniSlider::moved, this, [this](double value) { m_media.setVolume(value); });
    connect(m_copy, &QAbstractButton::clicked, this, &MusicView::copyLink);
    connect(m_copied, &QAbstractButton::clicked, this, &MusicView::copyLink);

    // Each page gets a row of its own, as a widget can sit in one parent at a time.
    column->addWidget(buildPermissionRow());
    column->addStretch(1);
    return panel;
}

QWidget* MusicView::buildEmpty()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("empty"));
    auto* column = new QVBoxLayout(page);
    column->setSpacing(10);
    column->addStretch(1);
    auto* note = new SymbolMark(QStringLiteral("music.note"), 26, page);
    column->addWidget(note, 0, Qt::AlignHCenter);
    auto* nothing = new QLabel(QStringLiteral("Nothing playing"), page);
    nothing->setObjectName(QStringLiteral("nothingPlaying"));
    auto* hint = new QLabel(
        QStringLiteral("Play something in Spotify or your music player and it shows up here\nand beside the notch."),
        page);
    hint->setObjectName(QStringLiteral("emptyHint"));
    hint->setAlignment(Qt::AlignHCenter);
    // applyStyle picks these by index: the headline first, then the hint.
    m_emptyTexts = { nothing, hint };
    column->addWidget(nothing, 0, Qt::AlignHCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    // Left empty here; refreshEmptyButtons fills it when no track is there.
    m_emptyButtons = new QHBoxLayout;
    column->addLayout(m_emptyButtons);
    column->setAlignment(m_emptyButtons, Qt::AlignHCenter);
    column->addWidget(buildPermissionRow(), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* MusicView::buildPermissionRow()
{
    // There is no settings pane to open on this desktop: the row only tells.
    auto* label = new QLabel(QStringLiteral("Orvane needs permission to control your player."), this);
    label->setObjectName(QStringLiteral("permission"));
    // applyStyle casts the entries back to QLabel, so nothing else may be put in this list. The
    // layout that takes the label moves it from this view to its page.
    m_permissionRows.push_back(label);
    return label;
}

bool MusicView::showsPlayer() const
{
    return m_pages->currentWidget() == m_player;
}

void MusicView::refresh()
{
    // Brings all widgets in line with the service. It may be called at any time and repeatedly,
    // since the sliders, the toggles and the title ignore values they already have.
    const std::optional<MediaTrack>& track = m_media.track();
    m_pages->setCurrentWidget(track ? m_player : m_empty);
    for (QWidget* row : m_permissionRows)
        row->setVisible(m_media.permissionDenied());
    // The player page keeps its old contents while hidden, and the last title stays too, so the
    // same song coming back still counts as copied.
    if (!track) {
        refreshEmptyButtons();
        updateScrubTimer();
        return;
    }

    // A new title forgets that the link was copied; the first one shown does not.
    if (m_lastTitle && *m_lastTitle != track->title)
        m_copiedLink = false;
    m_lastTitle = track->title;

    m_artwork->setImage(m_media.artwork());
    m_title->setText(track->title);
    m_artist->setText(track->artist);
    m_album->setText(track->album);
    // An empty album line would still take its height and spacing.
    m_album->setVisible(!track->album.isEmpty());
    m_scrubber->setVisible(track->duration > 0);
    // Has to come before showPosition below, because the slider clamps to its maximum: going from
    // a song of 180 s to one of 300 s at 200 s, the old maximum would hold the knob at 180. A
    // length of 0 becomes a maximum of 1 in the slider, which is hidden then.
    m_position->setMaximum(track->duration);
    // The symbol shows what a click will do, not the current state.
    m_playPause->setSymbol(m_media.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));

    const std::optional<MediaSource> source = m_media.source();
    m_openPlayer->setVisible(source.has_value());
    if (source) {
        const QString name = m_media.displayName(*source);
        // The button's width depends on the name, so the layout is bothered only when the name
        // differs.
        if (m_openPlayer->text() != name) {
            m_openPlayer->setText(name);
            m_openPlayer->updateGeometry();
        }
        m_openPlayer->setToolTip(QStringLiteral("Open ") + name);
    }
    m_shuffle->setOn(m_media.shuffle());
    m_repeat->setOn(m_media.repeatOn());
    // During a drag the service's volume may lag behind the pointer and would pull the knob back.
    if (!m_volume->isDragging())
        m_volume->setValue(m_media.volume());
    const bool shareable = m_media.shareURL().has_value();
    // Without a link both buttons are hidden; with one, the copied flag chooses which of the two
    // shows.
    m_copy->setVisible(shareable && !m_copiedLink);
    m_copied->setVisible(shareable && m_copiedLink);
    showPosition();
    updateScrubTimer();
}

void MusicView::refreshEmptyButtons()
{
    const std::vector<MediaSource> installed = m_media.installedSources();
    // The names are compared as well as the sources, since a player's display name can differ from
    // one call to the next while the list stays equal.
    std::vector<QString> names;
    for (const MediaSource source : installed)
        names.push_back(QStringLiteral("Open ") + m_media.displayName(source));
    // Rebuilt only when the list or a name changed.
    bool same = installed == m_shownSources && m_emptyButtons->count() == static_cast<int>(names.size());
    // The counts were compared first, so the index stays within `names`, and the loop ends at the
    // first difference.
    for (int i = 0; same && i < m_emptyButtons->count(); ++i)
        same = static_cast<PillButton*>(m_emptyButtons->itemAt(i)->widget())->text()
            == names[static_cast<std::size_t>(i)];
    if (same)
        return;
    // takeAt hands over the item without deleting it or its button, so both are deleted here; it
    // returns null once the layout is empty.
    while (QLayoutItem* item = m_emptyButtons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shownSources = installed;
    for (std::size_t i = 0; i < installed.size(); ++i) {
        auto* button = new PillButton(names[i], m_empty);
        button->setObjectName(QStringLiteral("open-") + rawValue(installed[i]));
        // Buttons made after the last applyStyle would miss its font, so they get it here, at the
        // same size as there.
        button->setFont(scaledFont(this, 11));
        // Captured by value, because `installed` is gone by the time of the click.
        const MediaSource source = installed[i];
        connect(button, &QAbstractButton::clicked, this, [this, source] { m_media.openPlayer(source); });
        m_emptyButtons->addWidget(button);
    }
}

void MusicView::showPosition()
{
    const std::optional<MediaTrack>& track = m_media.track();
    // Without a length there is no remaining time to show, and the scrubber is hidden.
    if (!track || track->duration <= 0)
        return;
    // While the user scrubs, their position wins over the service's, so timer ticks do not make
    // the times jump back.
    const double p = m_scrubValue.value_or(m_media.currentPosition());
    if (!m_position->isDragging())
        m_position->setValue(p);
    m_elapsed->setText(timeText(p));
    // A position past the end shows as nothing remaining, not as a negative time.
    m_remaining->setText(QStringLiteral("-") + timeText(std::max(track->duration - p, 0.0)));
}

void MusicView::updateScrubTimer()
{
    const std::optional<MediaTrack>& track = m_media.track();
    // During construction the view is not visible yet, so the timer first starts from showEvent's
    // refresh.
    const bool wanted = isVisible() && track && track->duration > 0;
    // Starting a running timer would begin its second anew, and frequent refreshes could then put
    // off the tick again and again.
    if (wanted && !m_scrubTimer.isActive())
        m_scrubTimer.start();
    else if (!wanted)
        m_scrubTimer.stop();
}

void MusicView::copyLink()
{
    const std::optional<QUrl>& link = m_media.shareURL();
    // The link may have gone since the button was shown.
    if (!link)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link->toString());
    // Set before refresh, which swaps the two buttons by it; a track with another title clears it
    // there.
    m_copiedLink = true;
    refresh();
}

void MusicView::applyStyle()
{
    // Fonts and colours are pushed into the widgets here, so this must run again whenever the
    // environment changes. A new font on the title also makes its label ask for a new height.
    const Theme theme = ViewEnvironment::theme(this);
    m_title->setFont(scaledFont(this, 17, QFont::DemiBold));
    m_title->setColor(foregroundColor(theme));
    m_artist->setFont(scaledFont(this, 13));
    m_artist->setColor(secondaryColor(theme));
    m_album->setFont(scaledFont(this, 12));
    m_album->setColor(tertiaryColor(theme));
    for (QLabel* time : { m_elapsed, m_remaining }) {
        time->setFont(scaledFont(this, 10, QFont::Normal, FontDesign::rounded));
        setTextColor(time, secondaryColor(theme));
    }
    m_position->setTint(theme.accent);
    m_volume->setTint(theme.accent);
    m_openPlayer->setFont(scaledFont(this, 11));
    m_copy->setFont(scaledFont(this, 10));
    m_copied->setFont(scaledFont(this, 10));
    for (QWidget* row : m_permissionRows) {
        auto* label = static_cast<QLabel*>(row);
        label->setFont(scaledFont(this, 11));
        setTextColor(label, stateTextColor(theme, StateRole::attention));
    }
    m_emptyTexts[0]->setFont(scaledFont(this, 12.5));
    setTextColor(m_emptyTexts[0], secondaryColor(theme));
    m_emptyTexts[1]->setFont(scaledFont(this, 11));
    setTextColor(m_emptyTexts[1], tertiaryColor(theme));
    // Covers the buttons that exist now; later ones get their font in refreshEmptyButtons.
    for (int i = 0; i < m_emptyButtons->count(); ++i)
        m_emptyButtons->itemAt(i)->widget()->setFont(scaledFont(this, 11));
}

QString MusicView::timeText(double seconds)
{
    // Rounds up to whole seconds before splitting, so 59.2 gives 60 and "01:00", never "00:60".
    // NaN, infinity and negatives are sorted out before the cast, which is undefined for values
    // that do not fit, and show as "00:00".
    const long long s = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::ceil(seconds)) : 0;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", s % 3600 / 60, s % 60);
    // From an hour on the hours lead without padding: 3725 s gives "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
}

bool MusicView::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        applyStyle();
    return QWidget::event(event);
}

void MusicView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up after being hidden and starts the timer again, which needs the view to count as
    // visible.
    refresh();
}

void MusicView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Changes reported while hidden still refresh the widgets, but updateScrubTimer leaves the
    // timer off until the view is visible.
    m_scrubTimer.stop();
}

} // namespace halvex
