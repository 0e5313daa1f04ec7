#pragma once

#include "Halvex/Platform/Audio/MediaPlayer.h"
#include "HalvexCore/Model/AppData.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace halvex {

// The memo a chip plays: its record's id and its audio file.
struct VoiceMemoRef {
    QUuid id;
    QUrl url;

    // The reference of a memo record, its file resolved in the Voice folder of
    // `dataFolder`; none when the record's file name is not a plain file name.
    static std::optional<VoiceMemoRef> forMemo(const VoiceMemo& memo, const std::filesystem::path& dataFolder);

    friend bool operator==(const VoiceMemoRef&, const VoiceMemoRef&) = default;
};

// Plays voice memos, one at a time, and publishes which one plays.
class VoicePlayer final : public QObject {
    Q_OBJECT

public:
    explicit VoicePlayer(std::unique_ptr<MediaPlayerFactory> players, QObject* parent = nullptr);
    ~VoicePlayer() override;

    // The memo whose file plays; none when nothing plays.
    std::optional<QUuid> playingID() const { return m_playingID; }
    // The memo whose file is being looked at before it plays; none otherwise.
    std::optional<QUuid> openingID() const { return m_openingID; }

    // Stops the memo when it is the one playing; else stops whatever plays
    // and plays the memo once its file has been looked at (off the main
    // thread; a press on a memo already on its way changes nothing). A file
    // that cannot be opened, a named pipe for one, plays nothing, silently.
    void toggle(const VoiceMemoRef& ref);
    // Stops playback, if any, and drops a memo on its way.
    void stop();

Q_SIGNALS:
    void playingIDChanged();

private:
    void setPlayingID(std::optional<QUuid> id);
    void playerFinished(std::uint64_t playback);

    std::unique_ptr<MediaPlayerFactory> m_players;
    std::unique_ptr<MediaPlayer> m_player;
    std::optional<QUuid> m_playingID;
    // The memo whose file is being looked at, before it plays.
    std::optional<QUuid> m_openingID;
    // Counts playbacks and stops, so that the end of an earlier playback, or
    // an earlier file opened late, is told apart.
    std::uint64_t m_playback = 0;
};

} // namespace halvex
