#pragma once

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Focus/AmbientSound.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSlider;

namespace halvex {

class AmbientPlayer;
class AppStore;
class ElidedLabel;
class FocusDial;
class FocusTimer;
class PresetButton;
class RoundButton;
class SegmentedControl;
class SoundTile;

// Today's focus at a glance under the dial: a row of dots, one lit per
// session (four to eight dots), and "m min today · n sessions".
class TodaySummary : public QWidget {
    Q_OBJECT

public:
    explicit TodaySummary(QWidget* parent = nullptr);
    void set(int sessions, std::int64_t minutes);
    QString text() const;
    int sessions() const { return m_sessions; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_sessions = 0;
    std::int64_t m_minutes = 0;
};

// The Focus tab: the dial and today's summary on the left; on the right the
// choice of countdown or stopwatch, the focus label, the minute presets, the
// buttons that start, pause, resume, lengthen and end a session, and the
// soundscape section, which chooses, auditions and sets the volume of the
// ambient sound. It keeps nothing of its own: it shows the timer, the store and
// the player, and every control writes to them. Each second of a session only
// the dial is repainted.
class FocusView : public QWidget {
    Q_OBJECT

public:
    static inline const std::vector<int> standardPresets{ 15, 25, 45, 60, 90 };

    // The timer, the store and the ambient player of the context's services.
    FocusView(const ViewContext& context, std::vector<int> presets = standardPresets, QWidget* parent = nullptr);
    ~FocusView() override;

    // ---- What is shown, for tests ----
    FocusDial* dial() const { return m_dial; }
    TodaySummary* todaySummary() const { return m_summary; }
    SegmentedControl* modeControl() const { return m_mode; }
    QLineEdit* labelField() const { return m_label; }
    bool presetsShown() const;
    std::vector<PresetButton*> presets() const { return m_presetButtons; }
    // The round buttons of the controls row, left to right.
    std::vector<RoundButton*> controlButtons() const;
    QString startText() const;
    bool speakerShown() const;
    QAbstractButton* previewButton() const;
    bool previewShown() const;
    std::vector<SoundTile*> tiles() const { return m_tiles; }
    bool volumeShown() const;
    QSlider* volumeSlider() const { return m_volume; }
    QString caption() const;

    // The action of every tile.
    void pick(AmbientSound sound);

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildLeft();
    QWidget* buildRight();
    QWidget* buildSoundscape();
    void rebuildControls();
    void refreshTimer();
    void refreshAmbient();
    void refreshSummary();
    void applyFonts();

    FocusTimer& m_focus;
    AppStore& m_store;
    AmbientPlayer& m_ambient;
    std::vector<int> m_presets;
    ViewContext m_context;

    FocusDial* m_dial = nullptr;
    TodaySummary* m_summary = nullptr;
    SegmentedControl* m_mode = nullptr;
    QLineEdit* m_label = nullptr;
    QWidget* m_labelRow = nullptr;
    QWidget* m_presetsRow = nullptr;
    std::vector<PresetButton*> m_presetButtons;
    QWidget* m_controls = nullptr;
    QHBoxLayout* m_controlsLayout = nullptr;
    QLabel* m_startText = nullptr;
    QLabel* m_soundscapeTitle = nullptr;
    // Symbols drawn in one colour: the label's scope, the playing speaker and
    // the two ends of the volume slider.
    QWidget* m_scope = nullptr;
    QWidget* m_speaker = nullptr;
    QWidget* m_quiet = nullptr;
    QWidget* m_loud = nullptr;
    QAbstractButton* m_preview = nullptr;
    std::vector<SoundTile*> m_tiles;
    QWidget* m_volumeRow = nullptr;
    QSlider* m_volume = nullptr;
    ElidedLabel* m_caption = nullptr;
    // The controls row is rebuilt only when what it holds changes.
    int m_controlsKey = -1;
};

} // namespace halvex
