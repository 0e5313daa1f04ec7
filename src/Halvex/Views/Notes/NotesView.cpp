#include "Halvex/Views/Notes/NotesView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/Notes/NoteEditor.h"
#include "Halvex/Views/Notes/VoiceControls.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Model/VoiceNoteFormat.h"
#include "HalvexCore/Notes/NoteDays.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>

namespace halvex {

namespace {

QString didNotCatchAnything()
{
    return QStringLiteral("Didn\u2019t catch anything. Try again a little closer to the mic");
}

} // namespace

NotesView::NotesView(const ViewContext& context, QWidget* parent)
    : QWidget(parent),
      m_vm(context.vm),
      m_store(context.services.store()),
      m_recorder(context.services.recorder()),
      m_player(context.services.voicePlayer()),
      m_clock(context.clock),
      m_scheduler(context.scheduler),
      m_calendar(context.calendar),
      m_day(context.now())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The header: day navigation, then the hint and the voice buttons.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_previous = new SymbolButton(QStringLiteral("chevron.left"), 13, SymbolButton::Tint::foreground, 2, this);
    m_previous->setAccessibleName(QStringLiteral("Previous day"));
    m_title = new QLabel(this);
    m_title->setMinimumWidth(140);
    m_title->setAlignment(Qt::AlignCenter);
    m_next = new SymbolButton(QStringLiteral("chevron.right"), 13, SymbolButton::Tint::foreground, 2, this);
    m_next->setAccessibleName(QStringLiteral("Next day"));
    m_today = new PillButton(QStringLiteral("Today"), this);
    m_hint = new QLabel(NoteDays::hint(), this);
    m_dictate = new VoiceButton(
        QStringLiteral("mic.fill"), QStringLiteral("Dictate"), QStringLiteral("Speak and it's typed into this note"),
        [this] { start(VoiceRecorder::Mode::dictate); }, this);
    m_memo = new VoiceButton(
        QStringLiteral("waveform"), QStringLiteral("Voice memo"),
        QStringLiteral("Record audio, saved with a transcript"), [this] { start(VoiceRecorder::Mode::memo); }, this);
    header->addWidget(m_previous);
    header->addWidget(m_title);
    header->addWidget(m_next);
    header->addWidget(m_today);
    header->addStretch(1);
    header->addWidget(m_hint);
    header->addWidget(m_dictate);
    header->addWidget(m_memo);
    column->addLayout(header);

    connect(m_previous, &QAbstractButton::clicked, this, [this] { shift(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { shift(1); });
    connect(m_today, &QAbstractButton::clicked, this, &NotesView::showToday);

    // The editor on its rounded backing, with the prompt over its corner.
    m_editorFrame = new RoundedBacking(10, 0.06, this);
    auto* grid = new QGridLayout(m_editorFrame);
    grid->setContentsMargins(8, 8, 8, 8);
    m_editor = new NoteEditor(m_editorFrame);
    grid->addWidget(m_editor, 0, 0);
    m_placeholder = new QWidget(m_editorFrame);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* prompt = new QVBoxLayout(m_placeholder);
    prompt->setContentsMargins(7, 4, 0, 0);
    prompt->setSpacing(6);
    m_placeholderText = new QLabel(m_placeholder);
    m_placeholderText->setWordWrap(true);
    m_tip = new QLabel(NoteDays::tip(), m_placeholder);
    m_tip->setWordWrap(true);
    prompt->addWidget(m_placeholderText);
    prompt->addWidget(m_tip);
    grid->addWidget(m_placeholder, 0, 0, Qt::AlignTop);
    m_placeholder->raise();
    column->addWidget(m_editorFrame, 1);

    connect(m_editor, &NoteEditor::textEdited, this, [this](const QString& text) { m_store.setNote(text, m_day); });
    connect(m_editor, &NoteEditor::linesToTasks, this, &NotesView::addTasks);

    // The bottom row: the recording bar, the error row or the memo chips.
    m_bottom = new QWidget(this);
    auto* bottom = new QVBoxLayout(m_bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);

    m_errorRow = new QWidget(m_bottom);
    auto* error = new QHBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(8);
    m_errorIcon = new QLabel(m_errorRow);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setWordWrap(true);
    m_dismissError = new SymbolButton(QStringLiteral("xmark"), 11, SymbolButton::Tint::foreground, 2, m_errorRow);
    m_dismissError->setAccessibleName(QStringLiteral("Dismiss"));
    error->addWidget(m_errorIcon, 0, Qt::AlignVCenter);
    error->addWidget(m_errorText, 1, Qt::AlignVCenter);
    error->addStretch(0);
    error->addWidget(m_dismissError, 0, Qt::AlignVCenter);
    connect(m_dismissError, &QAbstractButton::clicked, this, [this] { m_recorder.setError(std::nullopt); });
    bottom->addWidget(m_errorRow);

    m_memoScroll = new QScrollArea(m_bottom);
    m_memoScroll->setFrameShape(QFrame::NoFrame);
    m_memoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memoScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memoScroll->setWidgetResizable(false);
    m_memoScroll->viewport()->setAutoFillBackground(false);
    m_memoScroll->setAutoFillBackground(false);
    m_memoRow = new QWidget;
    m_memoRow->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(m_memoRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    chips->setSizeConstraint(QLayout::SetFixedSize);
    m_memoScroll->setWidget(m_memoRow);
    bottom->addWidget(m_memoScroll);
    column->addWidget(m_bottom);

    connect(&m_store, &AppStore::dataChanged, this, &NotesView::refresh);
    connect(&m_recorder, &VoiceRecorder::modeChanged, this, &NotesView::refresh);
    connect(&m_recorder, &VoiceRecorder::errorChanged, this, &NotesView::refresh);
    connect(&m_player, &VoicePlayer::playingIDChanged, this, &NotesView::refresh);

    applyEnvironment();
    refresh();
}

NotesView::~NotesView()
{
    // Leaving the tab while recording keeps the recording, as Done would.
    if (m_recorder.mode())
        finish();
}

void NotesView::shift(int days)
{
    m_day = NoteDays::shift(m_day, days, calendar());
    refresh();
}

void NotesView::showToday()
{
    m_day = m_clock.now();
    refresh();
}

void NotesView::start(VoiceRecorder::Mode mode)
{
    m_player.stop();
    QPointer<NotchViewModel> vm(&m_vm);
    QPointer<VoiceRecorder> recorder(&m_recorder);
    m_recorder.start(mode, [vm, recorder] {
        if (vm && recorder)
            vm->setKeepOpen(recorder->mode().has_value());
    });
}

void NotesView::finish()
{
    // Everything below is for the day shown now, whatever is shown later, and
    // holds the services rather than this view.
    const Date day = m_day;
    QPointer<NotchViewModel> vm(&m_vm);
    QPointer<AppStore> store(&m_store);
    m_recorder.stop([day, vm, store](std::optional<VoiceRecorder::Recording> recording) {
        if (!recording)
            return;
        if (vm)
            vm->setKeepOpen(false);
        if (store)
            storeRecording(*recording, day, *store, vm.data());
    });
}

void NotesView::cancel()
{
    m_recorder.cancel();
    m_vm.setKeepOpen(false);
}

void NotesView::addTasks(const QStringList& lines)
{
    for (const QString& line : lines)
        m_store.addTask(line, {}, std::nullopt);
    m_vm.showToast(NoteDays::tasksAdded(lines.size()));
}

void NotesView::storeRecording(const VoiceRecorder::Recording& recording, Date day, AppStore& store, NotchViewModel* vm)
{
    // Dictation joins the day's note as read, which is not known before the document is in.
    if (store.isLoading()) {
        QPointer<NotchViewModel> shownIn(vm);
        store.whenLoaded(
            &store, [recording, day, &store, shownIn] { storeRecording(recording, day, store, shownIn.data()); });
        return;
    }
    if (recording.mode == VoiceRecorder::Mode::memo) {
        if (!recording.fileURL)
            return;
        store.addVoiceMemo(recording.fileURL->fileName(), recording.duration, recording.transcript, day);
        if (vm)
            vm->showToast(QStringLiteral("Voice memo saved"));
        return;
    }
    if (recording.transcript.trimmed().isEmpty()) {
        if (vm)
            vm->showToast(didNotCatchAnything());
        return;
    }
    store.setNote(VoiceNoteFormat::appendDictation(recording.transcript, store.note(day)), day);
    if (vm)
        vm->showToast(QStringLiteral("Added to your note"));
}

QString NotesView::title() const
{
    return m_title->text();
}

QAbstractButton* NotesView::previousButton() const
{
    return m_previous;
}

QAbstractButton* NotesView::nextButton() const
{
    return m_next;
}

QAbstractButton* NotesView::todayButton() const
{
    return m_today;
}

bool NotesView::isTodayButtonShown() const
{
    return !m_today->isHidden();
}

bool NotesView::isHintShown() const
{
    return !m_hint->isHidden();
}

bool NotesView::areVoiceButtonsShown() const
{
    return !m_dictate->isHidden() && !m_memo->isHidden();
}

bool NotesView::isPlaceholderShown() const
{
    return !m_placeholder->isHidden();
}

QString NotesView::placeholderText() const
{
    return m_placeholderText->text();
}

bool NotesView::isTipShown() const
{
    return !m_tip->isHidden();
}

RecordingBar* NotesView::recordingBar() const
{
    return m_bar;
}

std::optional<QString> NotesView::shownError() const
{
    if (m_errorRow->isHidden())
        return std::nullopt;
    return m_errorText->text();
}

QAbstractButton* NotesView::dismissErrorButton() const
{
    return m_dismissError;
}

std::vector<MemoChip*> NotesView::memoChips() const
{
    std::vector<MemoChip*> chips;
    if (m_memoScroll->isHidden())
        return chips;
    for (const auto& chip : m_chips) {
        if (chip)
            chips.push_back(chip);
    }
    return chips;
}

bool NotesView::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::ParentChange)
        applyEnvironment();
    return QWidget::event(event);
}

void NotesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The tab is left or the panel closes.
    if (!event->spontaneous() && m_recorder.mode())
        finish();
}

void NotesView::refresh()
{
    const Calendar cal = calendar();
    const Date now = m_clock.now();

    // Header.
    m_title->setText(NoteDays::title(m_day, now, cal, cal.locale()));
    m_today->setVisible(!cal.isSameDay(m_day, now));
    const bool idle = !m_recorder.mode();
    m_hint->setVisible(idle);
    m_dictate->setVisible(idle);
    m_memo->setVisible(idle);

    // Editor and prompt. Until the document is read the day's note is not
    // known: typing into an empty editor would replace it, so it waits.
    const bool loading = m_store.isLoading();
    const QString note = m_store.note(m_day);
    m_editor->setText(note);
    m_editor->setReadOnly(loading);
    m_editor->setReturnLeftToShortcuts(!idle);
    m_placeholder->setVisible(note.isEmpty());
    if (loading) {
        m_placeholderText->setText(QStringLiteral("Loading your notes…"));
        m_tip->setVisible(false);
    } else if (note.isEmpty()) {
        const NoteDays::Placeholder placeholder = NoteDays::placeholder(m_day, now, cal);
        m_placeholderText->setText(placeholder.text);
        m_tip->setVisible(placeholder.showsTip);
    }

    // Bottom row: exactly one of the bar, the error row and the chips, or nothing.
    if (!idle) {
        if (!m_bar) {
            m_bar = new RecordingBar(
                m_recorder, [this] { finish(); }, [this] { cancel(); }, m_clock, m_scheduler, m_bottom);
            static_cast<QVBoxLayout*>(m_bottom->layout())->insertWidget(0, m_bar);
            m_bar->show();
        }
    } else if (m_bar) {
        // Not deleted at once: its own button may be what ended the recording.
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    const std::optional<QString>& error = m_recorder.error();
    m_errorRow->setVisible(idle && error.has_value());
    if (error)
        m_errorText->setText(*error);
    refreshMemos();
    m_memoScroll->setVisible(idle && !error && !m_chips.empty());
    m_bottom->setVisible(!idle || error || !m_chips.empty());
}

void NotesView::refreshMemos()
{
    const std::vector<VoiceMemo> memos = m_store.voiceMemos(m_day);
    bool same = memos.size() == m_chips.size();
    for (std::size_t i = 0; same && i < memos.size(); ++i)
        same = m_chips[i] && m_chips[i]->memo() == memos[i];
    const std::optional<QUuid> playing = m_player.playingID();
    if (same) {
        for (const auto& chip : m_chips)
            chip->setPlaying(playing == chip->memo().id);
        return;
    }
    for (const auto& chip : m_chips) {
        if (chip) {
            // Not deleted at once: its own delete button may be what changed the list.
            chip->hide();
            chip->deleteLater();
        }
    }
    m_chips.clear();
    const std::filesystem::path dataFolder = m_store.dataFolder();
    for (const VoiceMemo& memo : memos) {
        const QUuid id = memo.id;
        auto onPlay = [this, memo, dataFolder] {
            // A name that is not a plain file name inside the Voice folder is never opened.
            if (const auto ref = VoiceMemoRef::forMemo(memo, dataFolder))
                m_player.toggle(*ref);
        };
        auto onDelete = [this, id] {
            if (m_player.playingID() == id)
                m_player.stop();
            m_store.deleteVoiceMemo(id);
        };
        auto* chip = new MemoChip(memo, playing == id, std::move(onPlay), std::move(onDelete), m_memoRow);
        m_memoRow->layout()->addWidget(chip);
        chip->show();
        m_chips.emplace_back(chip);
    }
    m_memoRow->adjustSize();
    m_memoScroll->setFixedHeight(m_memoRow->sizeHint().height());
}

void NotesView::applyEnvironment()
{
    const Theme theme = ViewEnvironment::theme(this);
    m_title->setFont(scaledFont(this, 13, QFont::DemiBold));
    setTextColor(m_title, foregroundColor(theme));
    m_today->setFont(scaledFont(this, 11));
    m_hint->setFont(scaledFont(this, 11));
    setTextColor(m_hint, secondaryColor(theme));
    m_placeholderText->setFont(scaledFont(this, 13));
    setTextColor(m_placeholderText, placeholderColor(theme));
    m_tip->setFont(scaledFont(this, 11));
    setTextColor(m_tip, tertiaryColor(theme));
    const QFont errorFont = scaledFont(this, 11);
    m_errorText->setFont(errorFont);
    const QColor errorColor = stateTextColor(theme, StateRole::problem, 0.9);
    setTextColor(m_errorText, errorColor);
    m_errorText->setMaximumHeight(2 * QFontMetrics(errorFont).lineSpacing());
    const qreal side = Icons::sideForFontSize(fontSizeInPoints(errorFont));
    m_errorIcon->setPixmap(Icons::pixmap(QStringLiteral("mic.slash.fill"), side, errorColor, devicePixelRatioF()));
}

} // namespace halvex
