#pragma once

#include "HalvexCore/Focus/AmbientSound.h"
#include "HalvexCore/Focus/SoundscapeGenerator.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace halvex {

class AudioFilePicker;
class AudioOutput;
class AudioOutputProvider;
class LoopPlayer;
class LoopPlayerFactory;
class Preferences;

// Plays the background sound while a focus session runs, or while the user
// auditions a sound in the Focus tab: a generated soundscape through a
// real-time output, a file of the user's looped, or nothing. It fades in and
// out rather than cutting, and remembers the sound, the volume and the file in
// the preferences. Main thread only; the generator renders on the output's
// render thread and is reached from here only through its lock-free hand-offs
// while that thread runs.
class AmbientPlayer : public QObject {
    Q_OBJECT

public:
    using Sound = AmbientSound;

    static inline const QString soundKey = QStringLiteral("ambientSound");
    static inline const QString volumeKey = QStringLiteral("ambientVolume");
    static inline const QString customPathKey = QStringLiteral("ambientCustomPath");
    static inline const QString pickerMessage = QStringLiteral("Pick an audio file to loop while you focus");

    static constexpr std::chrono::milliseconds fileFadeIn{ 800 };
    static constexpr std::chrono::milliseconds fileFadeOut{ 600 };
    // The stop after a fade-out begins.
    static constexpr std::chrono::milliseconds stopDelay{ 700 };

    AmbientPlayer(Preferences& preferences, std::unique_ptr<AudioOutputProvider> outputs,
        std::unique_ptr<LoopPlayerFactory> files, std::unique_ptr<AudioFilePicker> picker, Scheduler& scheduler,
        QObject* parent = nullptr);
    ~AmbientPlayer() override;

    Sound sound() const { return m_sound; }
    // Stores the choice and applies it.
    void setSound(Sound sound);
    float volume() const { return m_volume; }
    // Stores the volume; the generated sound glides to it, a file jumps to it.
    void setVolume(float volume);
    // The name of the user's file, once one was chosen.
    const std::optional<QString>& customFileName() const { return m_customFileName; }
    // Whether a focus session runs (a paused one does not).
    bool sessionRunning() const { return m_sessionRunning; }
    void setSessionRunning(bool running);
    // Whether the user auditions the sound outside a session.
    bool previewing() const { return m_previewing; }
    void setPreviewing(bool previewing);
    // Whether sound is being made, a fade-out included.
    bool isPlaying() const { return m_isPlaying; }

    // Lets the user choose the file to loop; a cancelled choice changes nothing.
    void chooseCustomFile();

    // For tests and the benchmarks: the generator, the running output and the file player.
    const SoundscapeGenerator& generator() const { return m_generator; }
    const AudioOutput* output() const { return m_output.get(); }
    const LoopPlayer* filePlayer() const { return m_filePlayer.get(); }

Q_SIGNALS:
    // After any change of sound, volume, file name, previewing or isPlaying.
    void changed();

private:
    std::optional<QUrl> customURL() const;
    bool shouldPlay() const;
    void refresh();
    void startEngine();
    void stopEngine();
    void playFile();
    void startFilePlayer();
    void fadeOutAndStop();
    void setPlaying(bool playing);
    void dropFilePlayer();

    Preferences& m_preferences;
    std::unique_ptr<AudioOutputProvider> m_outputs;
    std::unique_ptr<LoopPlayerFactory> m_files;
    std::unique_ptr<AudioFilePicker> m_picker;
    Scheduler& m_scheduler;

    Sound m_sound = Sound::off;
    float m_volume = 0.5f;
    std::optional<QString> m_customFileName;
    bool m_sessionRunning = false;
    bool m_previewing = false;
    bool m_isPlaying = false;
    std::unique_ptr<AudioOutput> m_output;
    std::unique_ptr<LoopPlayer> m_filePlayer;
    // The file being looked at before it plays, and a count of the drops of
    // the file player that tells a late answer for a dropped file apart.
    std::optional<QUrl> m_openingURL;
    std::uint64_t m_opening = 0;
    WorkItemPtr m_stopWork;
    SoundscapeGenerator m_generator;
};

} // namespace halvex
