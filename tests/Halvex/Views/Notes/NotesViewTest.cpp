/*
 * Runs the notes tab against the real services and store, with fakes for sound, speech and
 * playback and a clock and scheduler moved by hand. A recording starts at a button, hears words
 * through the fake recogniser, and is stored only after Done and the wait for the final
 * transcript, so most recording tests follow the order start, hear, finish, advance. Results are
 * read from the store, the view model's toast and keepOpen flag, and the view's own widgets. Work
 * handed to the main thread runs when the scheduler is told to run it, and some widget changes are
 * looked for after the event loop has turned.
 */
#include "Halvex/Views/Notes/NotesView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Notes/NoteEditor.h"
#include "Halvex/Views/Notes/VoiceControls.h"
#include "Halvex/Views/TabTable.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Model/VoiceMemoFiles.h"
#include "HalvexCore/Notes/NoteDays.h"
#include "support/HeldReading.h"
#include "support/TempDir.h"
#include "support/fakes/FakeAudioInput.h"
#include "support/fakes/FakeMediaPlayer.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeSpeechRecognizer.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using Mode = VoiceRecorder::Mode;

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

void press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &event);
}

void type(QWidget& widget, const QString& text)
{
    for (const QChar c : text)
        press(widget, 0, Qt::NoModifier, QString(c));
}

// Members are built in the order written and destroyed in reverse: the folder comes before the
// paths inside it, the clock before the scheduler, and all of them before the services. The view
// comes last because it refers to the view model and the services.
class NotesViewTest : public ::testing::Test {
protected:
    void SetUp() override { makeView(); }

    void TearDown() override
    {
        // Dropping the view finishes a recording that is still running. Advancing past the wait
        // lets that work complete while the store and the view model still exist.
        view.reset();
        scheduler.advance(VoiceRecorder::finalTranscriptWait);
    }

    // The new view is built before the old one is destroyed, so for a moment both are alive.
    void makeView() { view = std::make_unique<NotesView>(ViewContext(vm, services)); }

    // Local time in the fixture's calendar. The result is dereferenced at once, so the arguments
    // must name a time the calendar can give.
    Date at(int year, int month, int day, int hour = 12, int minute = 0) const
    {
        return *calendar.date(year, month, day, hour, minute);
    }

    // Reads the store, not the editor, so a comparison shows what was really written. A day
    // without a note gives an empty string.
    QString noteOf(Date day) const { return store.note(day); }

    // Starts a recording through the tab's button.
    void startThroughButton(Mode mode)
    {
        (mode == Mode::dictate ? view->dictateButton() : view->memoButton())->click();
        // The failed ASSERT leaves this helper only; the calling test carries on.
        ASSERT_EQ(recorder->mode(), mode);
    }

    // Needs a recording that has started, since the words go to the newest task of the newest
    // recogniser. Without runPosted they would stay queued and a following Done would not know
    // them.
    void hear(const QString& transcript)
    {
        speech->last->tasks.back()->deliver(transcript);
        scheduler.runPosted(); // what the recogniser handed to the main thread
    }

    // A memo record with its file in the Voice folder.
    VoiceMemo addMemo(const QString& fileName, Date createdAt, const QString& transcript = {})
    {
        VoiceMemo memo{ QUuid::createUuid(), DayKey::key(createdAt, calendar), fileName, 7.4, transcript, createdAt };
        std::filesystem::create_directories(dataFolder / "Voice");
        // The content is not real audio; the file only has to exist, so that deleting the memo can
        // be seen to remove it.
        std::ofstream(dataFolder / "Voice" / fileName.toStdString()) << "audio";
        // Going through mutate, and not writing to the data directly, lets a view that is already
        // open show the new memo.
        store.mutate([&](AppData& data) { data.voiceMemos.push_back(memo); });
        return memo;
    }

    QUrl urlOf(const VoiceMemo& memo) const { return *VoiceMemoFiles::fileUrl(dataFolder, memo.fileName); }

    test::TempHome home;
    // A fixed zone keeps "today" and the day boundaries the same on every machine.
    Calendar calendar = Calendar::make("America/New_York");
    // Wednesday 5 March 2025, 10:00 in New York.
    ManualClock clock{ *Calendar::make("America/New_York").date(2025, 3, 5, 10) };
    ManualScheduler scheduler{ &clock };
    Preferences prefs{ home.path() / "prefs.json" };
    NotchViewModel vm{ prefs, scheduler };
    std::filesystem::path dataFolder = home.path() / "data" / "Orvane";
    FakeUrlOpener urls;
    test::FakePlatform platform;
    // The calendar is handed over as a function that reads this fixture's member, so the fixture
    // must outlive the services.
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; }, dataFolder, nullptr,
        urls, std::nullopt, QStringLiteral("1.0"), platform.providers() } };
    AppStore& store = services.store();
    // These pointers reach the same fakes the services work with; through them a test delivers
    // sound and words or refuses access.
    FakeAudioInputProvider* audio = platform.audioInput;
    FakeSpeechRecognizerProvider* speech = platform.speech;
    FakeMediaPlayerFactory* players = platform.mediaPlayers;
    VoiceRecorder* recorder = &services.recorder();
    VoicePlayer* player = &services.voicePlayer();
    std::unique_ptr<NotesView> view;
};

// ---- Days ----

TEST_F(NotesViewTest, StepsThroughDaysAndBackToToday)
{
    EXPECT_EQ(view->title(), q("Today"));
    EXPECT_FALSE(view->isTodayButtonShown());

    view->previousButton()->click();
    EXPECT_EQ(view->title(), q("Yesterday"));
    EXPECT_TRUE(view->isTodayButtonShown());
    view->nextButton()->click();
    view->nextButton()->click();
    EXPECT_EQ(view->title(), q("Tomorrow"));
    view->nextButton()->click();
    EXPECT_EQ(view->title(), q("Friday, Mar 7"));
    EXPECT_TRUE(view->isTodayButtonShown());

    view->todayButton()->click();
    EXPECT_EQ(view->title(), q("Today"));
    EXPECT_FALSE(view->isTodayButtonShown());
    // Equality with clock.now() includes the hour: the view holds a moment of 10:00 on the day,
    // not its midnight.
    EXPECT_EQ(view->day(), clock.now());
}

// Steps are calendar days, not 24 hours. From 00:30 on 9 March, 24 hours would lead to 01:30 on
// the 10th, because the clocks skip an hour that night.
TEST_F(NotesViewTest, ADaylightSavingChangeIsOneStep)
{
    clock.set(at(2025, 3, 8, 0, 30)); // the night before New York's 23-hour day
    // The view took its day when it was built, so it has to be made again after the clock is set.
    makeView();
    view->nextButton()->click();
    EXPECT_EQ(view->day(), at(2025, 3, 9, 0, 30));
    view->nextButton()->click();
    EXPECT_EQ(view->day(), at(2025, 3, 10, 0, 30));
    EXPECT_EQ(view->title(), q("Monday, Mar 10"));
}

TEST_F(NotesViewTest, EmptyNotesShowThePromptOfTheirDay)
{
    const auto k = NoteDays::dayOrdinality(clock.now(), calendar);
    ASSERT_TRUE(k);
    EXPECT_TRUE(view->isPlaceholderShown());
    // The remainder picks one of four prompts, 0 to 3, from the number of the day, so the prompt
    // stays the same all day and changes with the next.
    EXPECT_EQ(view->placeholderText(), NoteDays::todayPrompt(static_cast<int>(*k % 4)));
    EXPECT_TRUE(view->isTipShown());

    view->nextButton()->click();
    EXPECT_EQ(view->placeholderText(), q("Plan ahead \u2014 notes for this day."));
    EXPECT_TRUE(view->isTipShown());

    view->showToday();
    view->previousButton()->click();
    EXPECT_EQ(view->placeholderText(), q("Nothing was written on this day."));
    EXPECT_FALSE(view->isTipShown());

    // A single space is a note.
    store.setNote(q(" "), view->day());
    EXPECT_FALSE(view->isPlaceholderShown());
    store.setNote(QString(), view->day());
    EXPECT_TRUE(view->isPlaceholderShown());
}

// ---- Editing ----

TEST_F(NotesViewTest, TypingWritesTheNoteOfTheDayShown)
{
    const Date today = clock.now();
    store.setNote(q("ideas\r\n"), today);
    EXPECT_EQ(view->editor()->text(), q("ideas\r\n"));
    // "ideas\r\n" is seven units long, so 7 puts the cursor at the very end, after the break.
    view->editor()->setNoteSelection({ 7, 7 });
    type(*view->editor(), q("more"));
    EXPECT_EQ(noteOf(today), q("ideas\r\nmore"));
    EXPECT_FALSE(view->isPlaceholderShown());

    // Another day shows its own note, and typing goes there.
    view->nextButton()->click();
    EXPECT_EQ(view->editor()->text(), QString());
    type(*view->editor(), q("plan"));
    EXPECT_EQ(noteOf(calendar.addingDays(1, today).value()), q("plan"));
    EXPECT_EQ(noteOf(today), q("ideas\r\nmore"));

    // A change made elsewhere reaches the editor.
    store.appendToNote(q("from the server"), view->day());
    // "plan" does not end with a break, so appending puts a line feed in between.
    EXPECT_EQ(view->editor()->text(), q("plan\nfrom the server"));

    // Deleting everything removes the day's entry.
    view->editor()->selectAll();
    press(*view->editor(), Qt::Key_Delete);
    // The key itself must be gone from the map; an entry with an empty text would still count as
    // 1.
    EXPECT_EQ(store.data().notes.count(DayKey::key(view->day(), calendar)), 0u);
}

// Until the document is read the day's note is unknown: the editor waits, and
// words dictated meanwhile join the note as read instead of replacing it.
TEST_F(NotesViewTest, WhileTheDocumentIsReadTheNoteWaitsForIt)
{
    const Date today = clock.now();
    store.setNote(q("Shopping"), today);
    // The second set of services reads the same folder, so the note has to be on disk before they
    // are built.
    store.saveNow();
    view.reset();

    test::HeldReading held;
    test::FakePlatform readingPlatform;
    ServiceEnvironment environment{ prefs, clock, scheduler, [this] { return calendar; }, dataFolder, nullptr, urls,
        std::nullopt, q("1.0"), readingPlatform.providers() };
    // This has to be set before the environment is moved into the services. The read then stays
    // pending until held.run(), which keeps the loading state open for the checks.
    environment.readDocumentOn = held.background();
    Services reading(std::move(environment));
    NotesView loading(ViewContext(vm, reading));
    EXPECT_TRUE(loading.editor()->isReadOnly());
    EXPECT_TRUE(loading.isPlaceholderShown());
    EXPECT_EQ(loading.placeholderText(), q("Loading your notes…"));

    // Stores a recording without going through a view. The two units of duration and the missing
    // file belong to a dictation, which leaves just its words.
    NotesView::storeRecording(
        VoiceRecorder::Recording{ Mode::dictate, q("buy milk"), std::nullopt, 2 }, today, reading.store(), &vm);
    EXPECT_EQ(reading.store().note(today), QString());

    held.run();
    // Reading and taking over the result are two steps: run() does the read, and runPosted()
    // brings it to the main thread, where the waiting words are joined to the note.
    scheduler.runPosted();
    EXPECT_FALSE(loading.editor()->isReadOnly());
    EXPECT_FALSE(loading.isPlaceholderShown());
    EXPECT_EQ(loading.editor()->text(), q("Shopping\nbuy milk"));
    EXPECT_EQ(reading.store().note(today), q("Shopping\nbuy milk"));
    EXPECT_EQ(vm.toast(), q("Added to your note"));
}

TEST_F(NotesViewTest, LinesBecomeTasks)
{
    const Date today = clock.now();
    store.setNote(q("- [ ] call Ann\n* buy milk\ntomorrow\nkeep this"), today);
    // Offsets 3 to 30 run from inside the first checkbox into "tomorrow", which spans 26 to 33, so
    // three lines are touched and "keep this", from 35 on, is not.
    view->editor()->setNoteSelection({ 3, 30 });
    press(*view->editor(), Qt::Key_Return, Qt::ControlModifier, q("\r"));

    EXPECT_EQ(noteOf(today), q("keep this"));
    const auto& tasks = store.data().tasks;
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[0].title, q("call Ann"));
    EXPECT_EQ(tasks[1].title, q("buy milk"));
    EXPECT_FALSE(tasks[0].due);
    // A line that is only a date word is titled with the word and due that day.
    EXPECT_EQ(tasks[2].title, q("tomorrow"));
    ASSERT_TRUE(tasks[2].due);
    EXPECT_TRUE(calendar.isSameDay(*tasks[2].due, calendar.addingDays(1, today).value()));
    EXPECT_EQ(vm.toast(), q("Added 3 tasks"));

    view->editor()->setNoteSelection({ 0, 0 });
    press(*view->editor(), Qt::Key_Return, Qt::ControlModifier, q("\r"));
    EXPECT_EQ(vm.toast(), q("Added 1 task"));
    EXPECT_EQ(store.data().tasks.size(), 4u);
    EXPECT_EQ(noteOf(today), QString());

    // Undo brings the lines back into the note; the tasks stay.
    view->editor()->undo();
    // Undo belongs to the editor's text alone. The store receives the restored line as an ordinary
    // edit and its four tasks are not looked at again.
    EXPECT_EQ(noteOf(today), q("keep this"));
    EXPECT_EQ(store.data().tasks.size(), 4u);
}

TEST_F(NotesViewTest, AnEmptyLineGivesNoToast)
{
    store.setNote(q("a\n\nb"), clock.now());
    view->editor()->setNoteSelection({ 2, 2 });
    press(*view->editor(), Qt::Key_Return, Qt::ControlModifier, q("\r"));
    EXPECT_FALSE(vm.toast());
    EXPECT_TRUE(store.data().tasks.empty());
}

// ---- Dictation ----

TEST_F(NotesViewTest, DictationIsTypedIntoTheNote)
{
    const Date today = clock.now();
    store.setNote(q("Shopping"), today);
    startThroughButton(Mode::dictate);
    EXPECT_TRUE(vm.keepOpen());
    EXPECT_FALSE(view->areVoiceButtonsShown());
    EXPECT_FALSE(view->isHintShown());
    ASSERT_TRUE(view->recordingBar());
    EXPECT_EQ(view->recordingBar()->modeText(), q("Listening"));

    // The blanks around the words are trimmed before they join the note, as the result
    // "Shopping\nbuy milk" shows.
    hear(q("  buy milk "));
    view->recordingBar()->doneButton()->click();
    // The bar stays during the wait for the last words.
    EXPECT_TRUE(view->recordingBar());
    EXPECT_TRUE(vm.keepOpen());
    view->nextButton()->click(); // the words still go to the day shown when Done was pressed
    scheduler.advance(VoiceRecorder::finalTranscriptWait);

    EXPECT_EQ(noteOf(today), q("Shopping\nbuy milk"));
    EXPECT_EQ(noteOf(view->day()), QString());
    view->showToday();
    EXPECT_EQ(vm.toast(), q("Added to your note"));
    EXPECT_FALSE(vm.keepOpen());
    EXPECT_FALSE(view->recordingBar());
    EXPECT_TRUE(view->areVoiceButtonsShown());
    EXPECT_EQ(view->editor()->text(), q("Shopping\nbuy milk"));
}

TEST_F(NotesViewTest, DictationThatHeardNothingLeavesTheNote)
{
    const Date today = clock.now();
    store.setNote(q("Shopping"), today);
    startThroughButton(Mode::dictate);
    // Only blanks and a break were heard, which after trimming is nothing. Appending it anyway
    // would leave an empty line at the end of the note.
    hear(q(" \n "));
    view->finish();
    scheduler.advance(VoiceRecorder::finalTranscriptWait);
    EXPECT_EQ(noteOf(today), q("Shopping"));
    EXPECT_EQ(vm.toast(), q("Didn\u2019t catch anything. Try again a little closer to the mic"));
    EXPECT_FALSE(vm.keepOpen());
}

TEST_F(NotesViewTest, TheFinishingWorkCompletesAfterTheViewIsGone)
{
    const Date today = clock.now();
    startThroughButton(Mode::dictate);
    hear(q("call the bank"));
    // The work still to come after the wait may use the store and the view model but not the view,
    // which no longer exists.
    view.reset(); // leaving the tab while recording finishes it
    EXPECT_TRUE(recorder->mode()); // still waiting for the last words
    scheduler.advance(VoiceRecorder::finalTranscriptWait);
    EXPECT_FALSE(recorder->mode());
    EXPECT_EQ(noteOf(today), q("call the bank"));
    EXPECT_EQ(vm.toast(), q("Added to your note"));
    EXPECT_FALSE(vm.keepOpen());
}

TEST_F(NotesViewTest, HidingTheViewFinishesTheRecording)
{
    QWidget host;
    view->setParent(&host);
    host.show();
    startThroughButton(Mode::dictate);
    hear(q("hello"));
    host.hide();
    scheduler.advance(VoiceRecorder::finalTranscriptWait);
    EXPECT_EQ(noteOf(clock.now()), q("hello"));
    // The view belongs to the unique_ptr. Left as a child of the host, it would be deleted by the
    // host too, and then a second time in TearDown.
    view->setParent(nullptr);
}

TEST_F(NotesViewTest, ReturnPressesDoneEvenWhileTheEditorHasTheFocus)
{
    view->resize(640, 240);
    view->show();
    view->activateWindow();
    // The window must be shown and active before the editor can hold the focus and before Qt
    // matches shortcuts in it.
    QApplication::processEvents();
    view->editor()->setFocus();
    store.setNote(q("keep"), clock.now());
    startThroughButton(Mode::dictate);
    hear(q("words"));
    // Sent to the window and not to the editor, so the key takes the path of a real one, with
    // shortcuts tried first. The press helper would skip that step.
    QTest::keyClick(view->windowHandle(), Qt::Key_Return);
    scheduler.advance(VoiceRecorder::finalTranscriptWait);
    // The single break comes from joining the words to the note; a Return that also reached the
    // editor would have added another.
    EXPECT_EQ(noteOf(clock.now()), q("keep\nwords"));
    EXPECT_FALSE(recorder->mode());

    // Idle again, Return types a line break into the note.
    view->editor()->setNoteSelection({ 4, 4 });
    QTest::keyClick(view->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(noteOf(clock.now()), q("keep\n\nwords"));
}

// ---- Voice memos ----

TEST_F(NotesViewTest, AMemoIsStoredForTheDayShownWhenDoneWasPressed)
{
    const Date today = clock.now();
    startThroughButton(Mode::memo);
    EXPECT_EQ(view->recordingBar()->modeText(), q("Recording"));
    ASSERT_TRUE(audio->current);
    audio->current->deliver(std::vector<float>(4800, 0.1f));
    hear(q("  call the bank\n"));
    // The three seconds before Done make up the duration of 3.0. The wait that follows is not
    // counted.
    clock.advance(3s);
    view->recordingBar()->doneButton()->click();
    view->recordingBar()->doneButton()->click(); // a second Done in the wait changes nothing
    view->nextButton()->click(); // the user moves on during the wait
    scheduler.advance(VoiceRecorder::finalTranscriptWait);

    ASSERT_EQ(store.data().voiceMemos.size(), 1u);
    const VoiceMemo memo = store.data().voiceMemos.front();
    EXPECT_EQ(memo.day, DayKey::key(today, calendar));
    EXPECT_TRUE(memo.fileName.startsWith(q("memo-")) && memo.fileName.endsWith(q(".m4a")))
        << memo.fileName.toStdString();
    EXPECT_TRUE(std::filesystem::exists(dataFolder / "Voice" / memo.fileName.toStdString()));
    EXPECT_DOUBLE_EQ(memo.duration, 3.0);
    // The memo's record keeps the transcript just as it was heard, while the line in the note
    // below holds it trimmed.
    EXPECT_EQ(memo.transcript, q("  call the bank\n"));
    EXPECT_EQ(noteOf(today), q("\U0001F399 Voice memo (0:03): call the bank"));
    EXPECT_EQ(noteOf(view->day()), QString());
    EXPECT_EQ(vm.toast(), q("Voice memo saved"));
    EXPECT_FALSE(vm.keepOpen());
    EXPECT_TRUE(view->memoChips().empty()); // tomorrow has none

    view->showToday();
    const auto chips = view->memoChips();
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips.front()->memo(), memo);
}

TEST_F(NotesViewTest, CancelDiscardsTheRecording)
{
    startThroughButton(Mode::memo);
    view->recordingBar()->cancelButton()->click();
    EXPECT_FALSE(recorder->mode());
    EXPECT_FALSE(vm.keepOpen());
    // The click came from a button on the bar itself, so the bar's removal is checked after the
    // event loop has run.
    QApplication::processEvents();
    EXPECT_FALSE(view->recordingBar());
    scheduler.advance(1s);
    EXPECT_TRUE(store.data().voiceMemos.empty());
    EXPECT_EQ(noteOf(clock.now()), QString());
    // Passes when the folder is missing or when it is empty; a leftover sound file makes it fail.
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "Voice") && !std::filesystem::is_empty(dataFolder / "Voice"));
}

TEST_F(NotesViewTest, MemoChipsPlayStopAndDelete)
{
    const VoiceMemo first = addMemo(q("memo-1.m4a"), clock.now() - 1h, q("first"));
    const VoiceMemo second = addMemo(q("memo-2.m4a"), clock.now() - 2h);
    // The fake player is given the addresses it may open, built the same way as from a stored
    // record.
    players->playable = { urlOf(first), urlOf(second) };
    auto chips = view->memoChips();
    ASSERT_EQ(chips.size(), 2u);
    // The order follows the creation time, not the order of adding: the second memo was added
    // later but is an hour older.
    EXPECT_EQ(chips[0]->memo(), second); // oldest first
    EXPECT_EQ(chips[1]->memo(), first);

    chips[1]->playButton()->click();
    EXPECT_EQ(player->playingID(), first.id);
    // The chips are fetched again after each change, so no pointer is used once the row may have
    // been rebuilt.
    EXPECT_TRUE(view->memoChips()[1]->isPlaying());
    EXPECT_FALSE(view->memoChips()[0]->isPlaying());
    view->memoChips()[1]->playButton()->click();
    EXPECT_FALSE(player->playingID());

    // Starting a recording stops playback first.
    view->memoChips()[0]->playButton()->click();
    EXPECT_EQ(player->playingID(), second.id);
    startThroughButton(Mode::dictate);
    EXPECT_FALSE(player->playingID());
    view->cancel();
    QApplication::processEvents();

    // Deleting the memo that plays stops it first; the note line stays.
    store.setNote(q("line about it"), clock.now());
    view->memoChips()[1]->playButton()->click();
    ASSERT_EQ(player->playingID(), first.id);
    view->memoChips()[1]->deleteButton()->click();
    // Playback has to end before the file goes, and the fake must hold no live player afterwards.
    // Deleting a memo removes its record and its file but leaves the day's note as it was.
    EXPECT_FALSE(player->playingID());
    EXPECT_TRUE(players->live.isEmpty());
    ASSERT_EQ(store.data().voiceMemos.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "Voice" / "memo-1.m4a"));
    EXPECT_EQ(noteOf(clock.now()), q("line about it"));
    QApplication::processEvents();
    ASSERT_EQ(view->memoChips().size(), 1u);
    EXPECT_EQ(view->memoChips()[0]->memo(), second);
}

TEST_F(NotesViewTest, AMemoWhoseNameLeavesTheVoiceFolderIsNeverPlayed)
{
    // From the Voice folder this name leads one level up, to a file beside it. The record is put
    // into the store directly, as if it had been read from a document.
    VoiceMemo memo{ QUuid::createUuid(), DayKey::key(clock.now(), calendar), q("../data.json"), 1, {}, clock.now() };
    store.mutate([&](AppData& data) { data.voiceMemos.push_back(memo); });
    ASSERT_EQ(view->memoChips().size(), 1u);
    view->memoChips()[0]->playButton()->click();
    EXPECT_FALSE(player->playingID());
    // An empty playingID could also mean that opening failed, so this checks that the player was
    // never asked to open anything.
    EXPECT_TRUE(players->opened.isEmpty());
}

// ---- Errors ----

TEST_F(NotesViewTest, AFailedStartShowsTheRecordersMessageInPlaceOfTheChips)
{
    addMemo(q("memo-1.m4a"), clock.now());
    ASSERT_EQ(view->memoChips().size(), 1u);
    // Refused microphone access makes the start fail, so the recorder keeps an error and no mode,
    // and the notch is not held open.
    audio->accessGranted = false;
    view->dictateButton()->click();
    EXPECT_FALSE(recorder->mode());
    EXPECT_FALSE(vm.keepOpen());
    ASSERT_TRUE(recorder->error());
    EXPECT_EQ(view->shownError(), recorder->error());
    EXPECT_TRUE(view->memoChips().empty());
    EXPECT_TRUE(view->areVoiceButtonsShown());

    view->dismissErrorButton()->click();
    // Dismissing clears the recorder's own error. The view shows that error and nothing of its
    // own, so the chips come back with it.
    EXPECT_FALSE(recorder->error());
    EXPECT_FALSE(view->shownError());
    EXPECT_EQ(view->memoChips().size(), 1u);

    // The next start clears the message too.
    view->dictateButton()->click();
    ASSERT_TRUE(recorder->error());
    audio->accessGranted = true;
    view->dictateButton()->click();
    EXPECT_FALSE(recorder->error());
    EXPECT_TRUE(recorder->mode());
}

TEST_F(NotesViewTest, TheTabPageBuildsANotesViewOfToday)
{
    const TabDescriptor& page = NotchTabs::descriptor(NotchTab::notes);
    ASSERT_TRUE(page.build);
    QWidget parent;
    QWidget* built = page.build(ViewContext(vm, services), &parent);
    auto* notes = qobject_cast<NotesView*>(built);
    // The cast gives null for any other widget type, so the test stops here before the pointer is
    // used. The page belongs to the parent and goes with it.
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->parentWidget(), &parent);
    EXPECT_EQ(notes->title(), q("Today"));
}

} // namespace
} // namespace halvex
