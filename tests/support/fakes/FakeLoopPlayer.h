#pragma once

#include "Halvex/Platform/Audio/LoopPlayer.h"
#include "support/fakes/HeldOpens.h"

#include <QList>

#include <QStringList>

namespace halvex {

class FakeLoopPlayerFactory;

// A looping player that plays nothing; volumes and fades are recorded.
class FakeLoopPlayer final : public LoopPlayer {
public:
    FakeLoopPlayer(FakeLoopPlayerFactory& factory, QUrl url);
    ~FakeLoopPlayer() override;

    QUrl url() const override { return m_url; }
    bool isPlaying() const override { return m_playing; }
    void play() override;
    void stop() override { m_playing = false; }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    void fade(float volume, std::chrono::milliseconds duration) override;

    int plays = 0; // times play() started it from a stop
    QStringList log; // "volume 0.5", "fade 0 600ms", ...

private:
    FakeLoopPlayerFactory* m_factory;
    QUrl m_url;
    bool m_playing = false;
    float m_volume = 1;
};

// Opens only the URLs the test lists as playable; remembers the live players.
class FakeLoopPlayerFactory final : public LoopPlayerFactory {
public:
    // Answers at once, unless `opens.hold` is set.
    void open(const QUrl& url, QObject* context, Opened done) override;
    // Hands out the answers held back so far, in the order they were asked.
    void answerOpens();

    HeldOpens<LoopPlayer> opens;

    QList<QUrl> playable;
    QList<QUrl> opened;
    QList<FakeLoopPlayer*> live;

private:
    std::unique_ptr<LoopPlayer> make(const QUrl& url);
};

} // namespace halvex
