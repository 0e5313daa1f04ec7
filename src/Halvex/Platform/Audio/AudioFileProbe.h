#pragma once

#include "Halvex/Platform/Audio/AudioFileInfo.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace halvex {

// Reads what the user's local audio file holds (AudioFileInfo::read) on a
// worker thread, so that a file on a stalled network mount never holds up the
// main thread, and hands the answer to `done` on the main thread, never after
// `context` is gone. Anything but a local regular file gives none.
void probeAudioFile(const QUrl& url, QObject* context, std::function<void(std::optional<AudioFileInfo>)> done);

// Probes the file, then hands `done` a `Player` made from its URL on the main
// thread when the file holds audio, none otherwise (the players' factories).
template <typename Player, typename Base>
void openAudioFile(const QUrl& url, QObject* context, std::function<void(std::unique_ptr<Base>)> done)
{
    probeAudioFile(url, context, [url, done = std::move(done)](std::optional<AudioFileInfo> info) {
        if (!info || info->channels <= 0) {
            done(nullptr);
            return;
        }
        done(std::make_unique<Player>(url));
    });
}

} // namespace halvex
