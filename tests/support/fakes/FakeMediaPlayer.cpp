/*
 * Players that make no sound, and a factory that hands them out. Each player adds itself to the
 * factory's live list and leaves it when destroyed, so the factory must outlive its players.
 */
#include "support/fakes/FakeMediaPlayer.h"

namespace halvex {

FakeMediaPlayer::FakeMediaPlayer(FakeMediaPlayerFactory& factory, QUrl url) : m_factory(&factory), m_url(std::move(url))
{
    m_factory->live.append(this);
}

FakeMediaPlayer::~FakeMediaPlayer()
{
    m_factory->live.removeAll(this);
}

void FakeMediaPlayer::play(std::function<void()> onFinished)
{
    m_onFinished = std::move(onFinished);
    m_playing = true;
}

void FakeMediaPlayer::stop()
{
    m_onFinished = nullptr;
    m_playing = false;
}

void FakeMediaPlayer::reachEnd()
{
    m_playing = false;
    // The handler is moved out and the state cleared before the call, so it may start play() again
    // or destroy this player: no member is touched afterwards.
    auto handler = std::move(m_onFinished);
    m_onFinished = nullptr;
    if (handler)
        handler();
}

std::unique_ptr<MediaPlayer> FakeMediaPlayerFactory::make(const QUrl& url)
{
    if (!playable.contains(url))
        return nullptr;
    opened.append(url);
    return std::make_unique<FakeMediaPlayer>(*this, url);
}

void FakeMediaPlayerFactory::open(const QUrl& url, QObject* context, Opened done)
{
    opens.open(url, context, std::move(done), [this](const QUrl& u) { return make(u); });
}

void FakeMediaPlayerFactory::answerOpens()
{
    opens.release([this](const QUrl& u) { return make(u); });
}

FakeMediaPlayer* FakeMediaPlayerFactory::playerFor(const QUrl& url) const
{
    // With two live players of one URL, the older one is returned.
    for (FakeMediaPlayer* player : live) {
        if (player->url() == url)
            return player;
    }
    return nullptr;
}

} // namespace halvex
