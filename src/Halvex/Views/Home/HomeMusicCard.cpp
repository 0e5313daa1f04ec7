/*
 * Shows the current track with its transport buttons, or a "Nothing playing" block that offers to
 * open a player. Both blocks are built once, and refresh() switches between them whenever the
 * media service reports a change. Clicks go straight to the service and come back as such a
 * change. Fonts and colours are handled apart from that, in applyEnvironment(), since they depend
 * on the theme and text scale and not on the track.
 */
#include "Halvex/Views/Home/HomeMusicCard.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Media/Artwork.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace halvex {

HomeMusicCard::HomeMusicCard(const ViewContext& context, QWidget* parent)
    : HomeCard(
        QStringLiteral("Music"), QStringLiteral("music.note"), [&vm = context.vm] { vm.setTab(NotchTab::music); },
        parent),
      m_context(context)
{
    MediaService& media = context.services.media();

    // Has to exist before control() is called, which makes the buttons its children. Hiding this
    // one widget later hides artwork, titles and controls together.
    m_player = new QWidget(content());
    auto* player = new QVBoxLayout(m_player);
    player->setContentsMargins(0, 0, 0, 0);
    player->setSpacing(6);
    auto* track = new QHBoxLayout;
    track->setSpacing(8);
    m_artwork = new Artwork(QImage(), artworkSide, m_player);
    track->addWidget(m_artwork, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title = new ElidedLabel(Qt::ElideRight, m_player);
    m_artist = new ElidedLabel(Qt::ElideRight, m_player);
    titles->addWidget(m_title);
    titles->addWidget(m_artist);
    // The stretch hands the titles the width beside the artwork, and the labels elide what does
    // not fit.
    track->addLayout(titles, 1);
    player->addLayout(track);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(4, 0, 0, 0);
    controls->setSpacing(14);
    m_previous = control(QStringLiteral("backward.fill"));
    m_playPause = control(QStringLiteral("play.fill"));
    m_next = control(QStringLiteral("forward.fill"));
    for (SymbolButton* button : { m_previous, m_playPause, m_next })
        controls->addWidget(button, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    player->addLayout(controls);
    connect(m_previous, &QAbstractButton::clicked, this, [&media] { media.previousTrack(); });
    connect(m_playPause, &QAbstractButton::clicked, this, [&media] { media.playPause(); });
    connect(m_next, &QAbstractButton::clicked, this, [&media] { media.nextTrack(); });
    contentLayout()->addWidget(m_player);

    m_empty = new QWidget(content());
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(6);
    m_nothing = new ScaledText(QStringLiteral("Nothing playing"), 11.5, QFont::Normal, TextTone::secondary, m_empty);
    empty->addWidget(m_nothing);
    m_open = new PillButton(QString(), m_empty);
    // Reads m_openSource at the moment of the click, so it opens the player that the last
    // refresh() named on the button. The check covers the case of no installed player.
    connect(m_open, &QAbstractButton::clicked, this, [this, &media] {
        if (m_openSource)
            media.openPlayer(*m_openSource);
    });
    empty->addWidget(m_open, 0, Qt::AlignLeft);
    contentLayout()->addWidget(m_empty);

    connect(&media, &MediaService::changed, this, [this] { refresh(); });
    // Both calls need the widgets above. The service signals later changes only, so the first
    // fonts and the first content are set here.
    applyEnvironment();
    refresh();
}

// A bare symbol at 13 points in a 22 x 20 frame, the whole frame clickable.
SymbolButton* HomeMusicCard::control(const QString& symbol)
{
    auto* button = new SymbolButton(symbol, 13, SymbolButton::Tint::foreground, 0, m_player);
    button->setFixedSize(22, 20);
    return button;
}

bool HomeMusicCard::showsTrack() const
{
    // isHidden() tells whether the player block itself was hidden. isVisible() would also be false
    // while a parent is hidden, and so give the wrong answer on a card that is not on screen.
    return !m_player->isHidden();
}

void HomeMusicCard::refresh()
{
    const MediaService& media = m_context.services.media();
    const std::optional<MediaTrack>& track = media.track();
    m_player->setVisible(track.has_value());
    m_empty->setVisible(!track);
    if (track) {
        m_artwork->setImage(media.artwork());
        m_title->setText(track->title);
        m_artist->setText(track->artist);
        m_playPause->setSymbol(media.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
        // The open button is left as it was: its block is hidden now, and the next refresh without
        // a track works it out anew.
        return;
    }
    const std::vector<MediaSource> installed = media.installedSources();
    // The first installed source is the one offered: from a list of two, the second is ignored. An
    // empty list clears the value, which hides the button below.
    m_openSource = installed.empty() ? std::nullopt : std::optional<MediaSource>(installed.front());
    m_open->setVisible(m_openSource.has_value());
    if (m_openSource) {
        const QString text = QStringLiteral("Open ") + media.displayName(*m_openSource);
        // The service may signal for many reasons while nothing plays; comparing first avoids a
        // new layout when the name is the same.
        if (m_open->text() != text) {
            m_open->setText(text);
            m_open->updateGeometry();
        }
    }
}

void HomeMusicCard::applyEnvironment()
{
    // The labels and the button are handed finished fonts and colours, so a new theme or text
    // scale reaches them only when this runs again.
    const Theme theme = ViewEnvironment::theme(this);
    m_title->setFont(scaledFont(this, 11.5, QFont::Medium));
    m_title->setColor(foregroundColor(theme));
    m_artist->setFont(scaledFont(this, 10));
    m_artist->setColor(secondaryColor(theme));
    m_open->setFont(scaledFont(this, 11));
}

bool HomeMusicCard::event(QEvent* event)
{
    // Track and playback state do not depend on the environment, so refresh() is not needed here.
    if (event->type() == ViewEnvironment::changedEvent())
        applyEnvironment();
    return HomeCard::event(event);
}

} // namespace halvex
