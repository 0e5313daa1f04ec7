/*
 * Decides what should sound and keeps at most one source going, the generator's output or the
 * looped file. The setters for sound, session and preview store their value and end in refresh(),
 * which asks shouldPlay() and then starts a source or begins a fade-out. Stopping takes two steps:
 * the gain heads for zero at once, and a scheduled work item takes the sources down later unless
 * sound is wanted again. Opening a file answers later too, so m_opening, raised at each drop,
 * tells which answers still count.
 */
#include "Halvex/Services/Focus/AmbientPlayer.h"

#include "Halvex/Platform/Audio/AudioFilePicker.h"
#include "Halvex/Platform/Audio/AudioOutput.h"
#include "Halvex/Platform/Audio/LoopPlayer.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace halvex {

namespace {

constexpr int fallbackSampleRate = 44100;
constexpr float defaultVolume = 0.5f;

// The stored volume reaches the render thread as the generator's gain, so
// anything but a finite number from 0 to 1 reads as the default.
float storedVolume(const Preferences& preferences)
{
    const std::optional<double> stored = preferences.doubleValue(AmbientPlayer::volumeKey);
    // NaN needs the finite test: it is neither below 0 nor above 1, so the range tests alone would
    // let it through.
    if (!stored || !std::isfinite(*stored) || *stored < 0.0 || *stored > 1.0)
        return defaultVolume;
    return static_cast<float>(*stored);
}

} // namespace

AmbientPlayer::AmbientPlayer(Preferences& preferences, std::unique_ptr<AudioOutputProvider> outputs,
    std::unique_ptr<LoopPlayerFactory> files, std::unique_ptr<AudioFilePicker> picker, Scheduler& scheduler,
    QObject* parent)
    : QObject(parent),
      m_preferences(preferences),
      m_outputs(std::move(outputs)),
      m_files(std::move(files)),
      m_picker(std::move(picker)),
      m_scheduler(scheduler)
{
    // An unknown raw value reads as off, which is also what m_sound holds when nothing is stored.
    if (const std::optional<QString> raw = preferences.stringValue(soundKey))
        m_sound = AmbientSounds::fromRawValue(*raw).value_or(Sound::off);
    m_volume = storedVolume(preferences);
    if (const std::optional<QString> path = preferences.stringValue(customPathKey))
        m_customFileName = QFileInfo(*path).fileName();
    m_generator.setTargetGain(m_volume);
}

AmbientPlayer::~AmbientPlayer()
{
    if (m_stopWork)
        m_stopWork->cancel();
    // The output stops before the generator it renders from goes.
    if (m_output)
        m_output->stop();
    // m_generator is declared after m_output and would be destroyed before it, while the render
    // callback holds a bare pointer to the generator. Resetting here keeps that order from
    // mattering.
    m_output.reset();
}

void AmbientPlayer::setSound(Sound sound)
{
    m_sound = sound;
    m_preferences.setString(soundKey, AmbientSounds::rawValue(sound));
    refresh();
    // refresh() may already have emitted through setPlaying(); this one covers a change of sound
    // that leaves isPlaying as it was.
    Q_EMIT changed();
}

// Expects 0 to 1: a value outside is stored as given, and storedVolume() reads it as 0.5 the next
// time a player is made.
void AmbientPlayer::setVolume(float volume)
{
    m_volume = volume;
    m_preferences.setDouble(volumeKey, volume);
    m_generator.setTargetGain(volume);
    if (m_filePlayer)
        m_filePlayer->setVolume(volume);
    Q_EMIT changed();
}

void AmbientPlayer::setSessionRunning(bool running)
{
    m_sessionRunning = running;
    refresh();
}

void AmbientPlayer::setPreviewing(bool previewing)
{
    m_previewing = previewing;
    refresh();
    Q_EMIT changed();
}

void AmbientPlayer::chooseCustomFile()
{
    const std::optional<QString> path = m_picker->pickAudioFile(pickerMessage);
    if (!path)
        return;
    m_preferences.setString(customPathKey, *path);
    m_customFileName = QFileInfo(*path).fileName();
    // Comes before refresh(), so that playFile() opens the choice anew even when the same path was
    // picked again.
    dropFilePlayer();
    if (m_sound == Sound::custom) {
        refresh();
        Q_EMIT changed();
    } else {
        setSound(Sound::custom);
    }
}

std::optional<QUrl> AmbientPlayer::customURL() const
{
    const std::optional<QString> path = m_preferences.stringValue(customPathKey);
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

// A custom sound needs only a stored path here; whether the file opens shows later, in playFile().
bool AmbientPlayer::shouldPlay() const
{
    if (!(m_sessionRunning || m_previewing) || m_sound == Sound::off)
        return false;
    return m_sound != Sound::custom || m_preferences.stringValue(customPathKey).has_value();
}

// May run again with nothing changed: a running output or a playing file is kept and only gets its
// gain or fade set anew.
void AmbientPlayer::refresh()
{
    if (!shouldPlay()) {
        fadeOutAndStop();
        return;
    }
    // A fade-out in progress turns back up.
    if (m_stopWork)
        m_stopWork->cancel();
    if (m_sound == Sound::custom) {
        stopEngine();
        playFile();
        return;
    }
    dropFilePlayer();
    // A running output renders on its own thread, so the new sound is posted for that thread to
    // take up; otherwise select() can change the generator directly.
    if (m_output && m_output->isRunning())
        m_generator.post(m_sound);
    else
        m_generator.select(m_sound);
    m_generator.setTargetGain(m_volume);
    startEngine();
}

void AmbientPlayer::startEngine()
{
    if (!m_output) {
        std::unique_ptr<AudioOutput> output = m_outputs->makeOutput();
        // No device to play on: nothing plays, as when the output cannot start.
        if (!output) {
            setPlaying(false);
            return;
        }
        int rate = output->deviceSampleRate();
        if (rate <= 0)
            rate = fallbackSampleRate;
        SoundscapeGenerator* generator = &m_generator;
        const bool made = output->configure(
            rate, [generator](void* samples, std::size_t frames, int channels, OutputSampleFormat format) {
                if (format == OutputSampleFormat::float32)
                    generator->render(static_cast<float*>(samples), frames, channels);
                else
                    generator->render(static_cast<std::int16_t*>(samples), frames, channels);
            });
        if (!made)
            return;
        // The filters depend on the rate.
        m_generator.setSampleRate(static_cast<float>(rate));
        // refresh() selected the sound before this rate was known, so it is selected again under
        // it, still before start().
        m_generator.select(m_generator.kind());
        m_output = std::move(output);
    }
    if (m_output->isRunning()) {
        setPlaying(true);
        return;
    }
    if (m_output->start()) {
        setPlaying(true);
        return;
    }
    // A failed output is dropped, so the next refresh() asks for a new one.
    m_output.reset();
    setPlaying(false);
}

void AmbientPlayer::stopEngine()
{
    if (m_output)
        m_output->stop();
    m_output.reset();
    // Nothing renders now: a change of sound never taken is void (every start
    // selects the sound first), and the next start fades in from silence.
    m_generator.cancelPending();
    m_generator.setGain(0);
}

void AmbientPlayer::playFile()
{
    const std::optional<QUrl> url = customURL();
    if (!url)
        return;
    if (m_filePlayer && m_filePlayer->url() == *url) {
        startFilePlayer();
        return;
    }
    if (m_openingURL == url)
        return; // on its way: it starts when it is there
    // Must precede the two lines below, since it clears m_openingURL and raises m_opening. If it
    // raises 4 to 5, the callback holds 5; another choice makes it 6, and the first answer is
    // ignored.
    dropFilePlayer();
    // The file is looked at off the main thread: the user's file may be a
    // named pipe or sit on a network mount that does not answer.
    m_openingURL = url;
    const std::uint64_t opening = m_opening;
    m_files->open(*url, this, [this, opening](std::unique_ptr<LoopPlayer> player) {
        if (opening != m_opening)
            return; // dropped, or another file chosen, meanwhile
        m_openingURL.reset();
        if (!player) {
            setPlaying(false);
            return;
        }
        m_filePlayer = std::move(player);
        startFilePlayer();
    });
}

void AmbientPlayer::startFilePlayer()
{
    // Needs m_filePlayer set. A fresh player starts silent so that the fade has somewhere to rise
    // from; one caught in a fade-out plays on and only gets a new fade.
    if (!m_filePlayer->isPlaying()) {
        m_filePlayer->setVolume(0);
        m_filePlayer->play();
    }
    m_filePlayer->fade(m_volume, fileFadeIn);
    setPlaying(true);
}

void AmbientPlayer::fadeOutAndStop()
{
    if (!m_isPlaying)
        return;
    m_generator.setTargetGain(0);
    if (m_filePlayer)
        m_filePlayer->fade(0, fileFadeOut);
    QPointer<AmbientPlayer> self(this);
    // At 700 ms the stop leaves the file's 600 ms fade time to end. Whether to play is asked again
    // then, and isPlaying stays true until both sources are gone.
    m_stopWork = m_scheduler.schedule(stopDelay, [self] {
        if (!self || self->shouldPlay())
            return;
        self->stopEngine();
        self->dropFilePlayer();
        self->setPlaying(false);
    });
}

void AmbientPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT changed();
}

void AmbientPlayer::dropFilePlayer()
{
    // Counts up even without a player, because an open may still be on its way.
    ++m_opening;
    m_openingURL.reset();
    if (m_filePlayer)
        m_filePlayer->stop();
    m_filePlayer.reset();
}

} // namespace halvex
