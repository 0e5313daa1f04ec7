#pragma once

#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

#include "HalvexCore/Media/MediaSource.h"

class QLabel;
class QStackedLayout;
class QHBoxLayout;

namespace halvex {

class Artwork;
class ElidedLabel;
class LineLimitedLabel;
class MediaService;
class MediaToggle;
class MiniSlider;
class PillButton;
class SymbolButton;
struct ViewContext;

// The Music tab: while a player has a track, its cover, titles, scrubber,
// transport buttons, shuffle and repeat, volume and (for Spotify) a button that
// copies a link to the song; otherwise an empty state that offers to open each
// installed player. Everything shown comes from the media service at every
// change; the view keeps only the position being dragged and whether the link
// was copied. Space plays and pauses while the tab is shown.
class MusicView : public QWidget {
    Q_OBJECT

public:
    explicit MusicView(const ViewContext& context, QWidget* parent = nullptr);

    // What is shown now, for tests.
    bool showsPlayer() const;
    bool linkCopied() const { return m_copiedLink; }
    std::optional<double> scrubValue() const { return m_scrubValue; }

    // Seconds as the playback times read: minutes and seconds below an hour
    // ("03:07"), else hours, minutes and seconds ("1:02:03"); rounded up.
    static QString timeText(double seconds);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildPlayer();
    QWidget* buildEmpty();
    QWidget* buildPermissionRow();
    void refresh();
    void refreshEmptyButtons();
    void showPosition();
    void updateScrubTimer();
    void applyStyle();
    void copyLink();

    MediaService& m_media;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_player = nullptr;
    QWidget* m_empty = nullptr;

    Artwork* m_artwork = nullptr;
    LineLimitedLabel* m_title = nullptr;
    ElidedLabel* m_artist = nullptr;
    ElidedLabel* m_album = nullptr;
    QWidget* m_scrubber = nullptr;
    MiniSlider* m_position = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_remaining = nullptr;
    SymbolButton* m_previous = nullptr;
    SymbolButton* m_playPause = nullptr;
    SymbolButton* m_next = nullptr;
    PillButton* m_openPlayer = nullptr;
    MediaToggle* m_shuffle = nullptr;
    MediaToggle* m_repeat = nullptr;
    MiniSlider* m_volume = nullptr;
    PillButton* m_copy = nullptr;
    PillButton* m_copied = nullptr;
    std::vector<QWidget*> m_permissionRows;
    QHBoxLayout* m_emptyButtons = nullptr;
    std::vector<MediaSource> m_shownSources;
    std::vector<QLabel*> m_emptyTexts;

    std::optional<double> m_scrubValue; // the position being dragged
    bool m_copiedLink = false;
    std::optional<QString> m_lastTitle;
    QTimer m_scrubTimer; // redraws the position once a second
};

} // namespace halvex
