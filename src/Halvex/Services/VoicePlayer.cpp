#include "Halvex/Services/VoicePlayer.h"

#include "HalvexCore/Model/VoiceMemoFiles.h"

#include <QPointer>

namespace halvex {

std::optional<VoiceMemoRef> VoiceMemoRef::forMemo(const VoiceMemo& memo, const std::filesystem::path& dataFolder)
{
    const auto url = VoiceMemoFiles::fileUrl(dataFolder, memo.fileName);
    if (!url)
        return std::nullopt;
    return VoiceMemoRef{ memo.id, *url };
}

VoicePlayer::VoicePlayer(std::unique_ptr<MediaPlayerFactory> players, QObject* parent)
    : QObject(parent), m_players(std::move(players))
{
}

VoicePlayer::~VoicePlayer() = default;

void VoicePlayer::toggle(const VoiceMemoRef& ref)
{
    if (m_playingID == ref.id) {
        stop();
        return;
    }
    if (m_openingID == ref.id)
        return; // already on its way
    stop();
    m_openingID = ref.id;
    const auto playback = m_playback;
    m_players->open(ref.url, this, [this, playback, id = ref.id](std::unique_ptr<MediaPlayer> player) {
        if (playback != m_playback)
            return; // stopped, or another memo asked for, while the file was looked at
        m_openingID.reset();
        if (!player)
            return;
        // The end of a file is handed over through the event loop, so the
        // player is never torn down inside its own notification.
        player->play([self = QPointer<VoicePlayer>(this), playback] {
            if (self)
                QMetaObject::invokeMethod(
                    self.data(), [self, playback] { self->playerFinished(playback); }, Qt::QueuedConnection);
        });
        m_player = std::move(player);
        setPlayingID(id);
    });
}

void VoicePlayer::stop()
{
    ++m_playback;
    m_openingID.reset();
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    setPlayingID(std::nullopt);
}

void VoicePlayer::playerFinished(std::uint64_t playback)
{
    if (playback == m_playback && m_player)
        stop();
}

void VoicePlayer::setPlayingID(std::optional<QUuid> id)
{
    if (m_playingID == id)
        return;
    m_playingID = id;
    Q_EMIT playingIDChanged();
}

} // namespace halvex
