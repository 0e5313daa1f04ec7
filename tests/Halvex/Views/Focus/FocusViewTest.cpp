/*
 * Tests the focus view over the real services with fake platform parts and a clock and scheduler
 * moved by hand, so a session loses time only when a test advances it. Tests act on the view with
 * clicks, keys and mouse events, or on the timer, the ambient player and the store beneath it, and
 * then read the other side back. The view is built at the first view() call: state set before that
 * call checks what a new view shows, and state set after it checks that an open view follows.
 */
#include "Halvex/Views/Focus/FocusView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Focus/AmbientPlayer.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/Focus/FocusControls.h"
#include "Halvex/Views/Focus/FocusDial.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeAudioFilePicker.h"
#include "support/fakes/FakeAudioOutput.h"
#include "support/fakes/FakeLoopPlayer.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// Remembers which widgets painted and where, in the view's coordinates.
class PaintRecorder final : public QObject {
public:
    // Installs the filter on the root and on the descendants that exist now, at any depth. A
    // widget created later goes unrecorded, so the recorder has to be made once the view has its
    // final children.
    explicit PaintRecorder(QWidget* root) : m_root(root)
    {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    QRegion region;
    std::map<QWidget*, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            ++paints[widget];
            // A paint event's region is in the painting widget's own coordinates. Shifting it by
            // the widget's place in the root puts the whole record into one system, where it can
            // be compared with the dial's rectangle.
            region += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_root, QPoint(0, 0)));
        }
        // False passes the event on; true would keep the widget from painting.
        return false;
    }

private:
    QWidget* m_root;
};

// The order of the members matters. The services take the home, preferences, clock, scheduler and
// platform declared above them, and the references below point into the services and the platform.
// The host comes after the services, so it and the view it owns are destroyed while the services
// still exist.
class FocusViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ViewEnvironment::setTheme(host.get(), Theme::all().front());
        host->resize(660, 340);
        // Sessions the timer logs go to the store, which is where the summary gets its figures.
        timer.onSessionLogged = [this](const FocusSession& session) { store.logFocus(session); };
    }

    // Builds the view at the first call and returns the same one until closeView. A test that
    // wants an open view to follow a change calls this before making the change.
    FocusView& view()
    {
        if (!m_view) {
            m_view = new FocusView(ViewContext(vm, services), FocusView::standardPresets, host.get());
            m_view->resize(660, 340);
        }
        return *m_view;
    }

    // Deleting the view takes it out of the host, so the host does not delete it again. The
    // cleared pointer makes the next view() build a new one.
    void closeView()
    {
        delete m_view;
        m_view = nullptr;
    }

    // Asks the view for its buttons each time, because their number changes with the timer: one
    // when idle, three during a countdown and two during a stopwatch session.
    std::vector<QString> buttonIcons()
    {
        std::vector<QString> icons;
        for (RoundButton* button : view().controlButtons())
            icons.push_back(button->icon());
        return icons;
    }

    // Returns null when the view has no tile for the sound.
    SoundTile* tile(AmbientSound sound)
    {
        for (SoundTile* t : view().tiles()) {
            if (t->sound() == sound)
                return t;
        }
        return nullptr;
    }

    // Writes to the store without the timer, so the start and length can be anything, including a
    // time before the clock's present.
    void logSession(Date start, std::int64_t seconds) { store.logFocus(FocusSession{ start, seconds, QString() }); }

    test::TempHome home;
    Preferences prefs{ home.path() / "config" / "prefs.json" };
    Calendar calendar = Calendar::make("America/New_York", "en_US");
    ManualClock clock{ *calendar.date(2025, 1, 13, 10, 0) };
    // Holds the clock as well, so advancing the scheduler also moves the time that the services
    // read.
    ManualScheduler scheduler{ &clock };
    NotchViewModel vm{ prefs, scheduler };
    FakeUrlOpener urls;
    test::FakePlatform platform;
    // The calendar is handed over as a function that captures the fixture, so the calendar member
    // has to outlive the services.
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; },
        home.path() / "data" / "Orvane", nullptr, urls, std::nullopt, QStringLiteral("1.0"), platform.providers() } };
    AppStore& store = services.store();
    FocusTimer& timer = services.focus();
    AmbientPlayer& ambient = services.ambient();
    FakeAudioOutputProvider& outputs = *platform.audioOutputs;
    FakeLoopPlayerFactory& files = *platform.loopPlayers;
    FakeAudioFilePicker& picker = *platform.audioFilePicker;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

private:
    FocusView* m_view = nullptr;
};

} // namespace

TEST_F(FocusViewTest, AnIdleCountdownOffersItsPresetsAndStartsOnReturn)
{
    EXPECT_TRUE(view().presetsShown());
    std::vector<QString> selected;
    for (PresetButton* preset : view().presets()) {
        if (preset->isSelected())
            selected.push_back(preset->text());
    }
    // No preset was clicked: the timer's initial 25 minutes select the matching one.
    EXPECT_EQ(selected, std::vector<QString>{ QStringLiteral("25m") });
    EXPECT_EQ(view().startText(), QStringLiteral("Start a 25-minute session"));
    EXPECT_EQ(buttonIcons(), std::vector<QString>{ QStringLiteral("play.fill") });
    EXPECT_EQ(view().controlButtons()[0]->toolTip(), QStringLiteral("Start (Return)"));
    EXPECT_EQ(view().dial()->toolTip(), QStringLiteral("Drag around the dial to set minutes"));

    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&view(), &ret);
    EXPECT_EQ(timer.state(), FocusTimer::State::running);
    // A second Return must not act as pause or stop.
    QApplication::sendEvent(&view(), &ret);
    EXPECT_EQ(timer.state(), FocusTimer::State::running);
}

TEST_F(FocusViewTest, DraggingTheDialSetsMinutesAndThePresetsFollow)
{
    // The centre in the dial's own coordinates. The events below go straight to the dial, so the
    // window need not be shown.
    const QPointF centre(95, 95);
    // Within 30 points of the centre nothing changes.
    QMouseEvent press(QEvent::MouseButtonPress, centre + QPointF(20, 0), centre + QPointF(20, 0), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().dial(), &press);
    EXPECT_EQ(timer.targetMinutes(), 25);
    // 70 points straight down lies outside the ignored centre and reads as 30 minutes. A move has
    // no button of its own, hence NoButton; the left button in the held set is what makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, centre + QPointF(0, 70), centre + QPointF(0, 70), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(view().dial(), &move);
    EXPECT_EQ(timer.targetMinutes(), 30);
    // 30 is not among the presets, so none may stay selected, not even the 25 that was.
    for (PresetButton* preset : view().presets())
        EXPECT_FALSE(preset->isSelected()) << preset->text().toStdString();
    EXPECT_EQ(view().startText(), QStringLiteral("Start a 30-minute session"));

    // A session in progress cannot be re-set by the dial.
    timer.start();
    // 70 points to the right is outside the ignored centre, so only the running session can be
    // what makes the dial refuse it.
    QMouseEvent other(QEvent::MouseButtonPress, centre + QPointF(70, 0), centre + QPointF(70, 0), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view().dial(), &other);
    EXPECT_EQ(timer.targetMinutes(), 30);
    EXPECT_EQ(view().dial()->toolTip(), QString());
}

TEST_F(FocusViewTest, TheStopwatchHidesThePresets)
{
    timer.setMode(FocusTimer::Mode::stopwatch);
    EXPECT_FALSE(view().presetsShown());
    EXPECT_EQ(view().startText(), QStringLiteral("Start the stopwatch"));
    EXPECT_EQ(view().dial()->statusText(), QStringLiteral("STOPWATCH"));
    EXPECT_EQ(view().dial()->subtitleText(), QStringLiteral("counts up"));
}

TEST_F(FocusViewTest, TheControlsFollowTheSession)
{
    // Builds the view while the timer is idle, so that the controls have to follow the start.
    view();
    timer.start();
    EXPECT_FALSE(view().modeControl()->isEnabled());
    EXPECT_FALSE(view().presetsShown());
    EXPECT_EQ(buttonIcons(),
        (std::vector<QString>{
            QStringLiteral("pause.fill"), QStringLiteral("goforward.5"), QStringLiteral("stop.fill") }));
    // Index 1 adds five minutes. No time has passed, so the full 25 minutes become 30, which is
    // 1800 seconds. Index 0 pauses or resumes and index 2 stops, in the order just checked.
    view().controlButtons()[1]->click();
    EXPECT_EQ(timer.displaySeconds(), 1800);
    view().controlButtons()[0]->click();
    EXPECT_EQ(timer.state(), FocusTimer::State::paused);
    EXPECT_EQ(buttonIcons(),
        (std::vector<QString>{
            QStringLiteral("play.fill"), QStringLiteral("goforward.5"), QStringLiteral("stop.fill") }));
    EXPECT_EQ(view().controlButtons()[0]->toolTip(), QStringLiteral("Resume"));
    EXPECT_EQ(view().dial()->statusText(), QStringLiteral("PAUSED"));
    view().controlButtons()[2]->click();
    EXPECT_EQ(timer.state(), FocusTimer::State::idle);
    EXPECT_TRUE(view().modeControl()->isEnabled());

    timer.setMode(FocusTimer::Mode::stopwatch);
    timer.start();
    // A stopwatch has no length to extend, so the middle button is gone and stop moves to index 1.
    EXPECT_EQ(buttonIcons(), (std::vector<QString>{ QStringLiteral("pause.fill"), QStringLiteral("stop.fill") }));
}

TEST_F(FocusViewTest, TheLabelCanBeEditedDuringASessionAndTheDialShowsIt)
{
    timer.start();
    view().labelField()->setFocus();
    QTest::keyClicks(view().labelField(), QStringLiteral("deep work"));
    EXPECT_EQ(timer.label(), QStringLiteral("deep work"));
    // The dial shows the label in capitals, while the timer keeps it as typed.
    EXPECT_EQ(view().dial()->statusText(), QStringLiteral("DEEP WORK"));
    EXPECT_EQ(view().labelField()->placeholderText(), QStringLiteral("What are you focusing on?"));
}

TEST_F(FocusViewTest, TodaysSummaryCountsOnlyTodaysSessions)
{
    EXPECT_EQ(view().todaySummary()->text(), QStringLiteral("0 min today \u00B7 0 sessions"));
    logSession(*calendar.date(2025, 1, 13, 8, 0), 1500);
    EXPECT_EQ(view().todaySummary()->text(), QStringLiteral("25 min today \u00B7 1 session"));
    logSession(*calendar.date(2025, 1, 12, 23, 50), 1200); // before midnight
    EXPECT_EQ(view().todaySummary()->text(), QStringLiteral("25 min today \u00B7 1 session"));
    // Nine sessions of 59 seconds are 531 seconds; with the 1500 already there that makes 2031, or
    // 33 whole minutes. Rounding each session down before adding would leave 25.
    for (int i = 0; i < 9; ++i)
        logSession(*calendar.date(2025, 1, 13, 9, i), 59);
    EXPECT_EQ(view().todaySummary()->text(), QStringLiteral("33 min today \u00B7 10 sessions"));
    EXPECT_EQ(view().todaySummary()->sessions(), 10);
}

TEST_F(FocusViewTest, AnIdleSoundCanBeAuditioned)
{
    // Set on the player and not through a tile, since a click on a tile while idle would start the
    // audition at once.
    ambient.setSound(AmbientSound::rain);
    ASSERT_TRUE(view().previewShown());
    EXPECT_EQ(view().previewButton()->text(), QStringLiteral("Preview"));
    EXPECT_EQ(view().caption(), QStringLiteral("Steady rain with droplets \u00B7 plays during focus"));
    EXPECT_TRUE(view().volumeShown());
    // The volume appears as soon as a sound is chosen, the speaker only once it is heard.
    EXPECT_FALSE(view().speakerShown());

    view().previewButton()->click();
    EXPECT_TRUE(ambient.previewing());
    EXPECT_TRUE(ambient.isPlaying());
    EXPECT_EQ(view().previewButton()->text(), QStringLiteral("Stop preview"));
    EXPECT_TRUE(view().speakerShown());

    // Choosing off ends the audition and takes away the parts that need a sound: preview, volume
    // and caption.
    tile(AmbientSound::off)->click();
    EXPECT_FALSE(ambient.previewing());
    EXPECT_FALSE(view().previewShown());
    EXPECT_FALSE(view().volumeShown());
    EXPECT_EQ(view().caption(), QString());
}

TEST_F(FocusViewTest, PickingATileWhileIdleAuditionsIt)
{
    tile(AmbientSound::forest)->click();
    EXPECT_EQ(ambient.sound(), AmbientSound::forest);
    EXPECT_TRUE(ambient.previewing());
    EXPECT_TRUE(tile(AmbientSound::forest)->isSelected());
    EXPECT_FALSE(tile(AmbientSound::rain)->isSelected());
    EXPECT_EQ(tile(AmbientSound::deep)->toolTip(), QStringLiteral("Soft evolving drone \u2014 great for deep work"));
}

TEST_F(FocusViewTest, YoursWithoutAFileOpensThePicker)
{
    ambient.setSound(AmbientSound::rain);
    // A picker that returns no file must leave the earlier sound chosen.
    picker.answer = std::nullopt;
    tile(AmbientSound::custom)->click();
    EXPECT_EQ(picker.asked.size(), 1);
    EXPECT_EQ(ambient.sound(), AmbientSound::rain);
    EXPECT_TRUE(ambient.previewing()); // the earlier sound's audition

    const QString song = QString::fromStdString((home.path() / "waves.flac").string());
    // The file is never created; its address is put on the fake factory's list of playable files
    // before the picker returns the path.
    files.playable << QUrl::fromLocalFile(song);
    picker.answer = song;
    tile(AmbientSound::custom)->click();
    EXPECT_EQ(ambient.sound(), AmbientSound::custom);
    EXPECT_TRUE(ambient.previewing());
    EXPECT_EQ(view().caption(), QStringLiteral("\u266A waves.flac"));
    // With a file chosen the tile picks it without asking.
    tile(AmbientSound::custom)->click();
    // One request for the empty answer and one for the file; the third click added none.
    EXPECT_EQ(picker.asked.size(), 2);
}

TEST_F(FocusViewTest, DuringASessionTilesOnlyChangeTheSound)
{
    ambient.setSound(AmbientSound::rain);
    view();
    timer.start();
    EXPECT_FALSE(view().previewShown());
    tile(AmbientSound::ocean)->click();
    EXPECT_EQ(ambient.sound(), AmbientSound::ocean);
    // While idle the same click would start an audition. The caption also loses the part about
    // playing during focus, since the session is already running.
    EXPECT_FALSE(ambient.previewing());
    EXPECT_EQ(view().caption(), QStringLiteral("Slow rolling waves"));
}

TEST_F(FocusViewTest, LeavingTheTabEndsAnAuditionButNotASessionsSound)
{
    tile(AmbientSound::rain)->click();
    ASSERT_TRUE(ambient.previewing());
    closeView();
    EXPECT_FALSE(ambient.previewing());

    // Tells the player of a session without starting the timer, so from here the sound belongs to
    // the session and not to an audition.
    ambient.setSessionRunning(true);
    view();
    closeView();
    EXPECT_TRUE(ambient.isPlaying());
    // Lets a stop that was scheduled for later come due, so that a delayed silence would be caught
    // too.
    scheduler.advance(1s);
    EXPECT_TRUE(ambient.isPlaying());
}

TEST_F(FocusViewTest, TheVolumeSliderSetsThePlayersVolume)
{
    ambient.setSound(AmbientSound::pink);
    // The slider counts in thousandths: 250 is a volume of 0.25, and 0.75 set on the player comes
    // back as 750.
    view().volumeSlider()->setValue(250);
    EXPECT_FLOAT_EQ(ambient.volume(), 0.25f);
    ambient.setVolume(0.75f);
    EXPECT_EQ(view().volumeSlider()->value(), 750);
}

TEST_F(FocusViewTest, EachSecondOfASessionRepaintsOnlyTheDial)
{
    // Hidden widgets get no paint events, so the host and the view have to be on screen.
    host->show();
    view().show();
    QApplication::processEvents();
    timer.start();
    // Let the new buttons settle and paint once.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Made after the start has been drawn, so the record holds only what the next second causes.
    PaintRecorder recorder(&view());
    scheduler.advance(1s);
    QApplication::processEvents();
    const QRect dial = QRect(view().dial()->mapTo(&view(), QPoint(0, 0)), view().dial()->size());
    EXPECT_GT(recorder.paints[view().dial()], 0);

    // The bounding rectangle covers everything that was painted, so a single label or button
    // redrawn outside the dial would stretch it past the dial's edge.
    EXPECT_TRUE(dial.contains(recorder.region.boundingRect()))
        << recorder.region.boundingRect().x() << "," << recorder.region.boundingRect().y() << " "
        << recorder.region.boundingRect().width() << "x" << recorder.region.boundingRect().height();
    host->hide();
}

} // namespace halvex
