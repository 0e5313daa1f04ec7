#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace halvex {

// Asks the user for one audio file. Main thread only.
class AudioFilePicker {
public:
    virtual ~AudioFilePicker() = default;

    // Shows a modal open dialog for a single audio file with `message` as its
    // title; the chosen file's path, or none when the user cancels.
    virtual std::optional<QString> pickAudioFile(const QString& message) = 0;

    // The real one: QFileDialog, through the desktop portal where one runs,
    // above every other window.
    static std::unique_ptr<AudioFilePicker> system();
    // For the snapshot mode: never asks; every pick is cancelled.
    static std::unique_ptr<AudioFilePicker> inert();
};

} // namespace halvex
