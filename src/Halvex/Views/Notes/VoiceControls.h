#pragma once

#include "Halvex/Services/VoiceRecorder.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "HalvexCore/Model/AppData.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

class QShortcut;

namespace halvex {

// The pill that starts a dictation or a voice memo: the title after its
// symbol, 11 points semibold, with a tooltip.
class VoiceButton : public PillButton {
    Q_OBJECT

public:
    VoiceButton(
        const QString& icon, const QString& title, const QString& help, std::function<void()> action, QWidget* parent);

protected:
    bool event(QEvent* event) override;
};

// Five red bars that follow the input level (0 to 1), tallest in the middle.
class LevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeter(QWidget* parent = nullptr);

    // Animates to the level over 0.08 s, easing out.
    void setLevel(float level);
    float level() const { return m_level; }

    // The bars' heights at a level: max(3, level * weight * 14) points.
    static std::array<qreal, 5> barHeights(float level);

    QSize sizeHint() const override { return { 34, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_level = 0;
    float m_shown = 0;
    QVariantAnimation m_animation;
};

// The red-tinted bar that stands in for the voice buttons while the recorder
// runs: a breathing dot, "Recording" or "Listening", the elapsed time, the
// level meter, the live transcript (newest words kept in view), Cancel and
// Done. Return without modifiers presses Done.
class RecordingBar : public QWidget {
    Q_OBJECT

public:
    RecordingBar(VoiceRecorder& recorder, std::function<void()> onDone, std::function<void()> onCancel,
        const Clock& clock, Scheduler& scheduler, QWidget* parent = nullptr);
    ~RecordingBar() override;

    QString modeText() const;
    QString elapsedText() const;
    QString liveText() const; // as shown: the transcript, or the prompt while there is none
    float liveTextOpacity() const; // 0.85 for a transcript, 0.4 for the prompt
    bool isPulsing() const;
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* doneButton() const { return m_done; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshElapsed();
    void tick();
    void applyEnvironment();

    VoiceRecorder& m_recorder;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    QWidget* m_dot;
    QLabel* m_mode;
    QLabel* m_elapsed;
    LevelMeter* m_meter;
    ElidedLabel* m_live;
    PillButton* m_cancel;
    PillButton* m_done;
    QShortcut* m_return;
    float m_pulse = 1;
    QVariantAnimation m_pulseAnimation;
    WorkItemPtr m_tick;
};

// One saved voice memo of the day: play or stop, its length, its transcript
// and, while the pointer is over it, a delete button.
class MemoChip : public QWidget {
    Q_OBJECT

public:
    MemoChip(const VoiceMemo& memo, bool playing, std::function<void()> onPlay, std::function<void()> onDelete,
        QWidget* parent = nullptr);

    const VoiceMemo& memo() const { return m_memo; }
    void setPlaying(bool playing);
    bool isPlaying() const { return m_playing; }
    bool isHovering() const { return m_hover; }

    QAbstractButton* playButton() const { return m_play; }
    QAbstractButton* deleteButton() const { return m_delete; }
    QLabel* lengthLabel() const { return m_length; }
    ElidedLabel* transcriptLabel() const { return m_transcript; } // none for an empty transcript

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hover);
    void applyEnvironment();

    VoiceMemo m_memo;
    bool m_playing;
    bool m_hover = false;
    QAbstractButton* m_play;
    QLabel* m_length;
    ElidedLabel* m_transcript = nullptr;
    SymbolButton* m_delete;
};

} // namespace halvex
