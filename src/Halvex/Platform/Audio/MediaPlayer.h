#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace halvex {

// One opened audio file, played once from its beginning. Main thread only.
class MediaPlayer {
public:
    // Destroying a player stops it without calling its finish handler.
    virtual ~MediaPlayer() = default;

    // Starts playing from the beginning at full volume and normal rate.
    // `onFinished` runs on the main thread, after play() has returned, when the
    // file has played to its end or playback failed; never after stop().
    virtual void play(std::function<void()> onFinished) = 0;

    virtual void stop() = 0;
};

// Opens audio files for playback. Main thread only.
class MediaPlayerFactory {
public:
    virtual ~MediaPlayerFactory() = default;

    using Opened = std::function<void(std::unique_ptr<MediaPlayer> player)>;
    // Hands `done` a player for the local file, or none when it is missing,
    // unreadable, not a regular file or holds no audio: on the main thread,
    // never after `context` is gone, and possibly before open() returns. The
    // file is looked at off the main thread.
    virtual void open(const QUrl& url, QObject* context, Opened done) = 0;

    // The real player: Qt Multimedia's QMediaPlayer with a QAudioOutput.
    static std::unique_ptr<MediaPlayerFactory> system();
    // For the snapshot mode: opens nothing.
    static std::unique_ptr<MediaPlayerFactory> inert();
};

} // namespace halvex
