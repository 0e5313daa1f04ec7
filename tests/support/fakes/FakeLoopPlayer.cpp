/*
 * Records playback for tests without sounding anything. Both open() and answerOpens() hand make()
 * to the shared opens, so a URL is checked against playable only when its player is made. Each
 * player takes itself off the factory's live list when destroyed, so the factory must outlive its
 * players.
 */
#include "support/fakes/FakeLoopPlayer.h"

namespace halvex {

FakeLoopPlayer::FakeLoopPlayer(FakeLoopPlayerFactory& factory, QUrl url) : m_factory(&factory), m_url(std::move(url))
{
    m_factory->live << this;
}

FakeLoopPlayer::~FakeLoopPlayer()
{
    m_factory->live.removeAll(this);
}

void FakeLoopPlayer::play()
{
    if (!m_playing)
        ++plays;
    m_playing = true;
}

void FakeLoopPlayer::setVolume(float volume)
{
    m_volume = volume;
    log << QStringLiteral("volume %1").arg(volume);
}

void FakeLoopPlayer::fade(float volume, std::chrono::milliseconds duration)
{
    // The target volume holds at once; the duration is only logged.
    m_volume = volume;
    log << QStringLiteral("fade %1 %2ms").arg(volume).arg(duration.count());
}

std::unique_ptr<LoopPlayer> FakeLoopPlayerFactory::make(const QUrl& url)
{
    if (!playable.contains(url))
        return nullptr;
    opened << url;
    return std::make_unique<FakeLoopPlayer>(*this, url);
}

void FakeLoopPlayerFactory::open(const QUrl& url, QObject* context, Opened done)
{
    opens.open(url, context, std::move(done), [this](const QUrl& u) { return make(u); });
}

void FakeLoopPlayerFactory::answerOpens()
{
    opens.release([this](const QUrl& u) { return make(u); });
}

} // namespace halvex
