#pragma once

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace halvex {

// One audio file played over and over, with a volume that can glide. Main
// thread only.
class LoopPlayer {
public:
    // Destroying a player stops it.
    virtual ~LoopPlayer() = default;

    virtual QUrl url() const = 0;
    virtual bool isPlaying() const = 0;
    // Starts playing where it stands (the beginning at first), looping forever.
    virtual void play() = 0;
    virtual void stop() = 0;

    virtual float volume() const = 0;
    // Sets the volume at once, ending a fade in progress.
    virtual void setVolume(float volume) = 0;
    // Glides the volume to `volume` over `duration`.
    virtual void fade(float volume, std::chrono::milliseconds duration) = 0;
};

// Opens files for looping. Main thread only.
class LoopPlayerFactory {
public:
    virtual ~LoopPlayerFactory() = default;

    using Opened = std::function<void(std::unique_ptr<LoopPlayer> player)>;
    // Hands `done` a player for the local file, or none when it is missing,
    // unreadable, not a regular file or holds no audio: on the main thread,
    // never after `context` is gone, and possibly before open() returns. The
    // file is looked at off the main thread.
    virtual void open(const QUrl& url, QObject* context, Opened done) = 0;

    // The real one: Qt Multimedia's QMediaPlayer with a QAudioOutput.
    static std::unique_ptr<LoopPlayerFactory> system();
    // For the snapshot mode: opens nothing.
    static std::unique_ptr<LoopPlayerFactory> inert();
};

} // namespace halvex
