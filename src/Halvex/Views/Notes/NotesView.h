#pragma once

#include "Halvex/Services/VoicePlayer.h"
#include "Halvex/Services/VoiceRecorder.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace halvex {

class AppStore;
class MemoChip;
class NoteEditor;
class NotchViewModel;
class PillButton;
class RecordingBar;
class SymbolButton;
class VoiceButton;

// The Notes tab: one plain-text note per calendar day, shown one day at a
// time with day navigation, a prompt while the note is empty, Ctrl+Return to
// turn lines into tasks, dictation into the note and voice memos listed as
// chips under it. The view keeps no copy of the note: the editor reads the
// store and writes every change back to it for the day shown. Recording
// follows the recorder's published state; the work that stores a finished
// recording holds the services, not the view, so it completes when the view
// is gone meanwhile (leaving the tab during a recording finishes it).
class NotesView : public QWidget {
    Q_OBJECT

public:
    using CalendarSource = std::function<Calendar()>;

    explicit NotesView(const ViewContext& context, QWidget* parent = nullptr);
    ~NotesView() override;

    // The day whose note shows (only its calendar day matters); now at first.
    Date day() const { return m_day; }
    // Moves by whole calendar days.
    void shift(int days);
    // Back to the current date and time.
    void showToday();

    // Starts a dictation or a voice memo after stopping memo playback.
    void start(VoiceRecorder::Mode mode);
    // Ends the running recording and stores it for the day shown now.
    void finish();
    // Discards the running recording.
    void cancel();
    // Turns each line into a task and tells how many.
    void addTasks(const QStringList& lines);

    // Stores a finished recording for `day`: a memo record with its note
    // line, or the dictated words in the note; then the toast. `vm` may be gone.
    static void storeRecording(
        const VoiceRecorder::Recording& recording, Date day, AppStore& store, NotchViewModel* vm);

    // What shows, for tests and snapshots.
    QString title() const;
    NoteEditor* editor() const { return m_editor; }
    QAbstractButton* previousButton() const;
    QAbstractButton* nextButton() const;
    QAbstractButton* todayButton() const;
    bool isTodayButtonShown() const;
    bool isHintShown() const;
    VoiceButton* dictateButton() const { return m_dictate; }
    VoiceButton* memoButton() const { return m_memo; }
    bool areVoiceButtonsShown() const;
    bool isPlaceholderShown() const;
    QString placeholderText() const;
    bool isTipShown() const;
    RecordingBar* recordingBar() const;
    // The message of the error row, or none when the row is not shown.
    std::optional<QString> shownError() const;
    QLabel* errorLabel() const { return m_errorText; }
    QAbstractButton* dismissErrorButton() const;
    std::vector<MemoChip*> memoChips() const;

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshMemos();
    void applyEnvironment();
    Calendar calendar() const { return m_calendar(); }

    NotchViewModel& m_vm;
    AppStore& m_store;
    VoiceRecorder& m_recorder;
    VoicePlayer& m_player;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    CalendarSource m_calendar;
    Date m_day;

    SymbolButton* m_previous;
    QLabel* m_title;
    SymbolButton* m_next;
    PillButton* m_today;
    QLabel* m_hint;
    VoiceButton* m_dictate;
    VoiceButton* m_memo;
    QWidget* m_editorFrame;
    NoteEditor* m_editor;
    QWidget* m_placeholder;
    QLabel* m_placeholderText;
    QLabel* m_tip;
    QWidget* m_bottom;
    QPointer<RecordingBar> m_bar;
    QWidget* m_errorRow;
    QLabel* m_errorIcon;
    QLabel* m_errorText;
    SymbolButton* m_dismissError;
    QScrollArea* m_memoScroll;
    QWidget* m_memoRow;
    std::vector<QPointer<MemoChip>> m_chips;
};

} // namespace halvex
