#pragma once

#include "Halvex/Views/Home/HomeCard.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Media/MediaPlayback.h"

#include <optional>

namespace halvex {

class Artwork;
class ElidedLabel;
class PillButton;
class ScaledText;
class SymbolButton;

// The Home dashboard's Music card: the playing track's cover, title and artist
// with the previous, play/pause and next controls; with no track, "Nothing
// playing" and a button that opens the first installed player (Spotify before
// the desktop's own). Follows the media service's every change.
class HomeMusicCard : public HomeCard {
    Q_OBJECT

public:
    static constexpr qreal artworkSide = 34;

    HomeMusicCard(const ViewContext& context, QWidget* parent = nullptr);

    bool showsTrack() const;
    Artwork* artwork() const { return m_artwork; }
    ElidedLabel* titleLabel() const { return m_title; }
    ElidedLabel* artistLabel() const { return m_artist; }
    SymbolButton* previousButton() const { return m_previous; }
    SymbolButton* playPauseButton() const { return m_playPause; }
    SymbolButton* nextButton() const { return m_next; }
    ScaledText* nothingPlaying() const { return m_nothing; }
    // Hidden while no player is installed.
    PillButton* openButton() const { return m_open; }

protected:
    bool event(QEvent* event) override;

private:
    SymbolButton* control(const QString& symbol);
    void refresh();
    void applyEnvironment();

    ViewContext m_context;
    QWidget* m_player = nullptr;
    QWidget* m_empty = nullptr;
    Artwork* m_artwork = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_artist = nullptr;
    SymbolButton* m_previous = nullptr;
    SymbolButton* m_playPause = nullptr;
    SymbolButton* m_next = nullptr;
    ScaledText* m_nothing = nullptr;
    PillButton* m_open = nullptr;
    std::optional<MediaSource> m_openSource;
};

} // namespace halvex
