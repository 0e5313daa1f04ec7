#pragma once

#include "Halvex/Platform/Audio/MediaPlayer.h"
#include "support/fakes/HeldOpens.h"

#include <QList>

namespace halvex {

class FakeMediaPlayerFactory;

// A player that plays nothing; the test ends its file by hand.
class FakeMediaPlayer final : public MediaPlayer {
public:
    FakeMediaPlayer(FakeMediaPlayerFactory& factory, QUrl url);
    ~FakeMediaPlayer() override;

    void play(std::function<void()> onFinished) override;
    void stop() override;

    const QUrl& url() const { return m_url; }
    bool isPlaying() const { return m_playing; }

    // The file has played to its end: calls the finish handler, as the
    // platform would from its event loop.
    void reachEnd();

private:
    FakeMediaPlayerFactory* m_factory;
    QUrl m_url;
    bool m_playing = false;
    std::function<void()> m_onFinished;
};

// Opens only the URLs the test lists as playable; remembers the live players.
class FakeMediaPlayerFactory final : public MediaPlayerFactory {
public:
    // Answers at once, unless `opens.hold` is set.
    void open(const QUrl& url, QObject* context, Opened done) override;
    // Hands out the answers held back so far, in the order they were asked.
    void answerOpens();

    HeldOpens<MediaPlayer> opens;

    QList<QUrl> playable;
    QList<QUrl> opened; // every open() that gave a player, in order
    QList<FakeMediaPlayer*> live; // players not yet destroyed
    // The live player of the URL, if any.
    FakeMediaPlayer* playerFor(const QUrl& url) const;

private:
    std::unique_ptr<MediaPlayer> make(const QUrl& url);
};

} // namespace halvex
