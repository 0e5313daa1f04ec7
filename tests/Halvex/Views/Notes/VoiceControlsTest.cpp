/*
 * Checks the small widgets of the voice controls on their own: the level meter, the recording bar,
 * the memo chips and the start buttons. The bar tests use a real VoiceRecorder with fake sound and
 * speech, and a hand-moved scheduler drives both the bar's seconds and the words handed over by
 * the recogniser. Chips and buttons need no recorder: they get their data and callbacks when
 * built, and pointer movement is imitated by sending enter and leave events.
 */
#include "Halvex/Views/Notes/VoiceControls.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "support/Drawn.h"
#include "support/TempDir.h"
#include "support/fakes/FakeAudioInput.h"
#include "support/fakes/FakeSpeechRecognizer.h"

#include <QApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

#include <QHBoxLayout>

namespace halvex {
namespace {

using namespace std::chrono_literals;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(LevelMeter, BarHeights)
{
    struct Case {
        float level;
        std::array<qreal, 5> heights;
    };
    // The rows fit 14 times the level times a factor of 0.6, 0.85, 1, 0.85 or 0.6, and never less
    // than 3. At 0.5 the outer bar is 14 * 0.6 * 0.5 = 4.2; at 0.1 even the middle one would be
    // 1.4, so all five stay at 3.
    const Case cases[] = {
        { 0.0f, { 3, 3, 3, 3, 3 } },
        { 0.1f, { 3, 3, 3, 3, 3 } },
        { 0.5f, { 4.2, 5.95, 7, 5.95, 4.2 } },
        { 1.0f, { 8.4, 11.9, 14, 11.9, 8.4 } },
    };
    for (const Case& c : cases) {
        const auto heights = LevelMeter::barHeights(c.level);
        for (std::size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], c.heights[i], 1e-5) << c.level << " bar " << i;
    }
    LevelMeter meter;
    // The meter is exactly as tall as its highest bar, so a full level is not cut off.
    EXPECT_EQ(meter.size(), QSize(34, 14));
}

class RecordingBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto audioProvider = std::make_unique<FakeAudioInputProvider>();
        auto speechProvider = std::make_unique<FakeSpeechRecognizerProvider>();
        // The pointer has to be taken before the provider is moved into the recorder, because the
        // unique_ptr is empty afterwards.
        speech = speechProvider.get();
        recorder = std::make_unique<VoiceRecorder>(
            std::move(audioProvider), std::move(speechProvider), clock, scheduler, home.path() / "Voice");
    }

    test::TempHome home;
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeSpeechRecognizerProvider* speech = nullptr;
    // Declared last and so destroyed first, while the clock, the scheduler and the folder it was
    // given still exist.
    std::unique_ptr<VoiceRecorder> recorder;
};

TEST_F(RecordingBarTest, ElapsedTimeCountsFromTheStartOnceASecond)
{
    RecordingBar bar(*recorder, {}, {}, clock, scheduler);
    bar.show();
    // Shown before the recording has a start time: 0:00, however long.
    scheduler.advance(5s);
    EXPECT_EQ(bar.elapsedText(), text("0:00"));

    // The start falls on one of the bar's ticks, five seconds after it was shown, so the next tick
    // comes exactly one second into the recording.
    recorder->start(VoiceRecorder::Mode::memo);
    ASSERT_TRUE(recorder->mode());
    EXPECT_EQ(bar.elapsedText(), text("0:00"));
    scheduler.advance(999ms);
    EXPECT_EQ(bar.elapsedText(), text("0:00"));
    scheduler.advance(1ms); // the bar's next tick
    EXPECT_EQ(bar.elapsedText(), text("0:01"));
    // One second has already passed, so this brings the total to 90 minutes. Minutes run on past
    // 59 instead of turning into hours.
    scheduler.advance(90min - 1s);
    EXPECT_EQ(bar.elapsedText(), text("90:00"));
    EXPECT_EQ(bar.modeText(), text("Recording"));

    // Hidden, the bar stops counting.
    bar.hide();
    // Nothing may stay scheduled, or a hidden bar would keep waking up every second.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    recorder->cancel();
}

TEST_F(RecordingBarTest, ShowsTheModeLevelAndLiveText)
{
    RecordingBar bar(*recorder, {}, {}, clock, scheduler);
    recorder->start(VoiceRecorder::Mode::dictate);
    bar.show();
    EXPECT_TRUE(bar.isPulsing());
    EXPECT_EQ(bar.modeText(), text("Listening"));
    EXPECT_EQ(bar.liveText(), text("Start speaking\u2026"));
    // The prompt is fainter than real words, 0.4 against 0.85, so it can't be taken for something
    // that was heard.
    EXPECT_FLOAT_EQ(bar.liveTextOpacity(), 0.4f);

    speech->last->tasks.back()->deliver(text("the newest words"));
    scheduler.runPosted();
    EXPECT_EQ(bar.liveText(), text("the newest words"));
    EXPECT_FLOAT_EQ(bar.liveTextOpacity(), 0.85f);

    bar.hide();
    EXPECT_FALSE(bar.isPulsing());
    bar.show();
    EXPECT_TRUE(bar.isPulsing());
    recorder->cancel();
}

TEST_F(RecordingBarTest, TheLevelMeterReadsOnTheBarInEveryTheme)
{
    QWidget host;
    auto* bar = new RecordingBar(*recorder, {}, {}, clock, scheduler, &host);
    recorder->start(VoiceRecorder::Mode::dictate);
    bar->resize(400, bar->sizeHint().height());
    host.resize(bar->size());
    host.show();
    const LevelMeter* meter = bar->findChild<LevelMeter*>();
    ASSERT_NE(meter, nullptr);
    // The picture is taken of the host, so the meter's place has to be given in the host's
    // coordinates.
    const QRect area(meter->mapTo(&host, QPoint(0, 0)), meter->size());
    for (const Theme& theme : Theme::all()) {
        ViewEnvironment::setTheme(&host, theme);
        for (const QColor& surface : surfaceColors(theme)) {
            const QImage drawn = test::drawnOn(&host, surface);
            // Measures painted pixels, not named colours, so whatever lies beneath the bars is
            // counted. The ground is the commonest colour in the meter's area, and the bars are
            // the pixel that stands out most from it.
            const QColor ground = test::commonestColor(drawn, area);
            const QColor bars = test::strongestPixel(drawn, area, ground);
            EXPECT_GE(contrastRatio(bars, ground), Look::stateContrast)
                << theme.id.toStdString() << " " << bars.name().toStdString() << " on " << ground.name().toStdString();
            // Contrast alone would also accept bars turned black or white, so the hue must stay
            // close to red as well.
            EXPECT_LT(test::hueDistance(bars, NamedColor::red()), 0.04) << theme.id.toStdString();
        }
    }
    recorder->cancel();
}

TEST_F(RecordingBarTest, ButtonsCallBack)
{
    int done = 0;
    int cancelled = 0;
    RecordingBar bar(
        *recorder, [&] { ++done; }, [&] { ++cancelled; }, clock, scheduler);
    bar.doneButton()->click();
    bar.cancelButton()->click();
    bar.doneButton()->click();
    // The bar passes on each click, the second Done included; ignoring a repeated Done is up to
    // the callback.
    EXPECT_EQ(done, 2);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(static_cast<PillButton*>(bar.doneButton())->symbol(), text("stop.fill"));
}

TEST(MemoChip, ShowsLengthTranscriptAndTooltip)
{
    const Date created = dateFromUnixSeconds(1'700'000'000);
    struct Case {
        const char* transcript;
        bool hasLabel;
        const char* tooltip;
    };
    // An empty transcript gives no label and the general tooltip. Otherwise the label and the
    // tooltip both hold the full text, even where the label's limit of 150 leaves no room to show
    // it.
    const Case cases[] = {
        { "", false, "Voice memo" }, { "call the bank", true, "call the bank" },
        { "   ", true, "   " }, // spaces are a transcript
    };
    for (const Case& c : cases) {
        const VoiceMemo memo{ QUuid::createUuid(), text("2023-11-14"), text("memo-1.m4a"), 125, text(c.transcript),
            created };
        MemoChip chip(memo, false, {}, {});
        // 125 seconds are 2 minutes and 5 seconds, with the seconds padded to two digits.
        EXPECT_EQ(chip.lengthLabel()->text(), text("2:05"));
        EXPECT_EQ(chip.transcriptLabel() != nullptr, c.hasLabel) << c.transcript;
        if (chip.transcriptLabel()) {
            EXPECT_EQ(chip.transcriptLabel()->text(), text(c.transcript));
            EXPECT_LE(chip.transcriptLabel()->maximumWidth(), 150);
        }
        EXPECT_EQ(chip.toolTip(), text(c.tooltip));
    }
}

TEST(MemoChip, DeleteShowsOnlyWhileThePointerIsOver)
{
    const VoiceMemo memo{ QUuid::createUuid(), text("2023-11-14"), text("memo-1.m4a"), 3, text("hi"),
        dateFromUnixSeconds(1'700'000'000) };
    int plays = 0;
    int deletes = 0;
    MemoChip chip(
        memo, false, [&] { ++plays; }, [&] { ++deletes; });
    chip.show();
    EXPECT_TRUE(chip.deleteButton()->isHidden());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // No real pointer is involved, so the enter event is sent by hand; the three positions are
    // local, scene and global.
    QApplication::sendEvent(&chip, &enter);
    EXPECT_TRUE(chip.isHovering());
    EXPECT_FALSE(chip.deleteButton()->isHidden());
    EXPECT_EQ(chip.deleteButton()->toolTip(), text("Delete this memo"));
    chip.deleteButton()->click();
    EXPECT_EQ(deletes, 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chip, &leave);
    EXPECT_TRUE(chip.deleteButton()->isHidden());

    chip.playButton()->click();
    EXPECT_EQ(plays, 1);
    // The click just called back and left the chip as it was. Its owner decides what plays and
    // tells the chip through setPlaying.
    EXPECT_EQ(chip.playButton()->accessibleName(), text("Play"));
    chip.setPlaying(true);
    EXPECT_EQ(chip.playButton()->accessibleName(), text("Stop"));
}

// The row never moves under the pointer: the delete symbol's room is kept
// while it is hidden, so a chip does not grow when the pointer enters it and
// the chips after it stay where the user saw them.
TEST(MemoChip, EnteringAChipMovesNoChipOfTheRow)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    std::vector<MemoChip*> chips;
    for (int i = 0; i < 3; ++i) {
        const VoiceMemo memo{ QUuid::createUuid(), text("2023-11-14"), text("memo-%1.m4a").arg(i), 3, QString(),
            dateFromUnixSeconds(1'700'000'000) };
        chips.push_back(new MemoChip(memo, false, {}, {}, &row));
        layout->addWidget(chips.back());
    }
    // The stretch takes the spare width, so the chips keep their own size and any growth would
    // push the ones after it.
    layout->addStretch();
    row.resize(600, 40);
    row.show();
    QApplication::processEvents();
    std::vector<QRect> before;
    for (MemoChip* chip : chips)
        before.push_back(chip->geometry());
    for (MemoChip* hovered : chips) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(hovered, &enter);
        ASSERT_FALSE(hovered->deleteButton()->isHidden());
        // Forces the new layout before comparing; otherwise the old geometry could still be in
        // place and the check would prove nothing.
        layout->activate();
        QApplication::processEvents();
        for (std::size_t i = 0; i < chips.size(); ++i)
            EXPECT_EQ(chips[i]->geometry(), before[i]) << "chip " << i;
        // The chip is left before the next one is entered, so one chip at a time is hovered, as
        // with a real pointer.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hovered, &leave);
        EXPECT_TRUE(hovered->deleteButton()->isHidden());
    }
}

TEST(VoiceButton, TitleIconTooltipAndAction)
{
    int pressed = 0;
    VoiceButton button(
        text("mic.fill"), text("Dictate"), text("Speak and it's typed into this note"), [&] { ++pressed; }, nullptr);
    EXPECT_EQ(button.text(), text("Dictate"));
    EXPECT_EQ(button.symbol(), text("mic.fill"));
    EXPECT_EQ(button.toolTip(), text("Speak and it's typed into this note"));
    EXPECT_EQ(button.font(), scaledFont(11, 1.0, QFont::DemiBold));
    // Apart from the title there must be more than 20 pixels for the symbol and the margins, or
    // the text would be cut.
    EXPECT_GT(button.sizeHint().width(), QFontMetrics(button.font()).horizontalAdvance(text("Dictate")) + 20);
    button.click();
    EXPECT_EQ(pressed, 1);
}

} // namespace
} // namespace halvex
