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
    stop();
    auto player = m_players->open(ref.url);
    if (!player)
        return;
    const auto playback = ++m_playback;
    // The end of a file is handed over through the event loop, so the player
    // is never torn down inside its own notification.
    player->play([self = QPointer<VoicePlayer>(this), playback] {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, playback] { self->playerFinished(playback); }, Qt::QueuedConnection);
    });
    m_player = std::move(player);
    setPlayingID(ref.id);
}

void VoicePlayer::stop()
{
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
