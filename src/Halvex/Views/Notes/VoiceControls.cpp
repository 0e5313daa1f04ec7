/*
 * Builds the voice widgets of the Notes tab: the pills that start a recording, the bar shown while
 * one runs, and the chips for saved memos. The widgets decide nothing themselves: a press calls a
 * function handed in at construction, and the owner acts on it. The recording bar reads its text,
 * start time and level from the recorder, follows the recorder's change signals, and adds a
 * one-second tick for the elapsed time and an animation for the dot. Fonts and label colours are
 * set again when the environment or the parent changes, while colours used in painting are looked
 * up at each paint.
 */
#include "Halvex/Views/Notes/VoiceControls.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Model/VoiceNoteFormat.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace halvex {

namespace {

// The recording bar's tint.
constexpr qreal barTint = 0.1;

QColor red(qreal opacity)
{
    QColor color = NamedColor::red();
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The level meter's red: the problem colour at `opacity`, made to stand at
// `Look::stateContrast` on the bar's tint over the theme's surfaces.
QColor meterRed(const Theme& theme, qreal opacity)
{
    return legibleColor(
        tintedSurfaces(surfaceColors(theme), red(barTint)), theme.isLight, red(opacity), Look::stateContrast);
}

// The text colour both as a label draws it and as a field does.
void setLabelAndFieldColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// ---- VoiceButton ----

VoiceButton::VoiceButton(
    const QString& icon, const QString& title, const QString& help, std::function<void()> action, QWidget* parent)
    : PillButton(title, icon, parent)
{
    setToolTip(help);
    setFont(scaledFont(this, 11, QFont::DemiBold));
    // The function is moved into the connection, which goes away with the button. An empty
    // function is allowed and makes the press do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

bool VoiceButton::event(QEvent* event)
{
    // The font is worked out from the widget's surroundings, so a new parent can change it as much
    // as a new environment can. The layout must then be told, because the size the pill asks for
    // depends on the font.
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::ParentChange) {
        setFont(scaledFont(this, 11, QFont::DemiBold));
        updateGeometry();
    }
    return PillButton::event(event);
}

// ---- LevelMeter ----

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    setFixedSize(34, 14);
    m_animation.setDuration(80);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = value.toFloat();
        update();
    });
}

void LevelMeter::setLevel(float level)
{
    // A repeated level must not restart a run that is already heading there.
    if (level == m_level)
        return;
    m_level = level;
    m_animation.stop();
    // The run starts from what is on screen, not from the last target, so a level that arrives in
    // mid-run causes no jump. If the bars are at 0.4 on their way to 1 and 0.2 comes in, they turn
    // round and go from 0.4 to 0.2.
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(level);
    m_animation.start();
}

std::array<qreal, 5> LevelMeter::barHeights(float level)
{
    // The weights are symmetrical about the middle bar. At level 0.5 the heights are 4.2, 5.95, 7,
    // 5.95 and 4.2. At 0.2 even the middle bar would be 2.8, so all five stay at the minimum of 3
    // and silence still shows a row of dots.
    static constexpr std::array<float, 5> weights = { 0.6f, 0.85f, 1.0f, 0.85f, 0.6f };
    std::array<qreal, 5> heights{};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const float weighted = level * weights[i];
        heights[i] = std::max(3.0, static_cast<double>(weighted) * 14.0);
    }
    return heights;
}

void LevelMeter::paintEvent(QPaintEvent*)
{
    constexpr qreal barWidth = 3;
    constexpr qreal gap = 2;
    const std::array<qreal, 5> heights = barHeights(m_shown);
    // Five bars of 3 and four gaps of 2 make 23 points, so in the fixed width of 34 the first bar
    // starts at 5.5.
    const qreal total = heights.size() * barWidth + (heights.size() - 1) * gap;
    qreal x = (width() - total) / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(meterRed(ViewEnvironment::theme(this), 0.85));
    for (const qreal h : heights) {
        // The heights are not capped when they are computed: a level above 1 would give a middle
        // bar taller than the 14 points of the widget, so the cap is here.
        const qreal barHeight = std::min<qreal>(h, height());
        painter.drawRoundedRect(QRectF(x, (height() - barHeight) / 2, barWidth, barHeight), barWidth / 2, barWidth / 2);
        x += barWidth + gap;
    }
}

// ---- RecordingBar ----

RecordingBar::RecordingBar(VoiceRecorder& recorder, std::function<void()> onDone, std::function<void()> onCancel,
    const Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_recorder(recorder), m_clock(clock), m_scheduler(scheduler)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);

    // This child draws nothing. It keeps a place for the dot in the layout, and paintEvent() draws
    // the dot at its geometry.
    m_dot = new QWidget(this);
    m_dot->setFixedSize(9, 9);
    m_dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mode = new QLabel(this);
    m_elapsed = new QLabel(this);
    m_meter = new LevelMeter(this);
    // Cutting on the left keeps the end of the transcript readable. The label is also the one item
    // with a stretch factor, so it takes the room the fixed parts leave.
    m_live = new ElidedLabel(Qt::ElideLeft, this);
    m_live->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_cancel = new PillButton(QStringLiteral("Cancel"), this);
    m_done = new PillButton(QStringLiteral("Done"), QStringLiteral("stop.fill"), this);

    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_mode, 0, Qt::AlignVCenter);
    row->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    row->addWidget(m_meter, 0, Qt::AlignVCenter);
    row->addWidget(m_live, 1, Qt::AlignVCenter);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    row->addWidget(m_done, 0, Qt::AlignVCenter);

    connect(m_cancel, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    connect(m_done, &QAbstractButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    // Return without modifiers presses Done.
    m_return = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // The shortcut works wherever the focus is in the window, not just inside the bar. It clicks
    // the button instead of calling the function, so key and mouse take the same path. Enter on
    // the keypad is a key of its own in Qt and needs its own shortcut.
    m_return->setContext(Qt::WindowShortcut);
    connect(m_return, &QShortcut::activated, m_done, &QAbstractButton::click);
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    enter->setContext(Qt::WindowShortcut);
    connect(enter, &QShortcut::activated, m_done, &QAbstractButton::click);

    // The dot breathes between full and 0.35 opacity, 0.8 s each way.
    m_pulseAnimation.setStartValue(0.0);
    m_pulseAnimation.setEndValue(1.0);
    m_pulseAnimation.setDuration(1600);
    m_pulseAnimation.setLoopCount(-1);
    connect(&m_pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        // One loop runs there and back: `there` rises from 0 to 1 in the first half and falls
        // again in the second. At t = 0.25 it is 0.5, which eases to 0.5 and gives an opacity of
        // 0.675; at t = 0.5 the opacity is 0.35. Both t = 0 and t = 1 give full opacity, so the
        // loop wraps without a jump.
        const qreal there = t < 0.5 ? t * 2 : 2 - t * 2;
        const qreal eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(there);
        m_pulse = static_cast<float>(1 - 0.65 * eased);
        // The bar paints the dot itself, so the bar is what needs repainting, and only in the
        // dot's place.
        update(m_dot->geometry());
    });

    // The bar holds plain references to the recorder, clock and scheduler, so all three must
    // outlive it.
    connect(&m_recorder, &VoiceRecorder::modeChanged, this, &RecordingBar::refresh);
    connect(&m_recorder, &VoiceRecorder::liveTextChanged, this, &RecordingBar::refresh);
    connect(&m_recorder, &VoiceRecorder::startedAtChanged, this, &RecordingBar::refreshElapsed);
    connect(&m_recorder, &VoiceRecorder::levelChanged, this, [this] { m_meter->setLevel(m_recorder.level()); });
    // The signals report changes only. A bar made while a recording is already running has to read
    // the current state once.
    m_meter->setLevel(m_recorder.level());
    applyEnvironment();
    refresh();
    refreshElapsed();
}

RecordingBar::~RecordingBar()
{
    // The scheduled work captures a bare `this`, so it must be cancelled before the bar is gone.
    if (m_tick)
        m_tick->cancel();
}

QString RecordingBar::modeText() const
{
    return m_mode->text();
}

QString RecordingBar::elapsedText() const
{
    return m_elapsed->text();
}

QString RecordingBar::liveText() const
{
    return m_live->text();
}

float RecordingBar::liveTextOpacity() const
{
    return m_recorder.liveText().isEmpty() ? 0.4f : 0.85f;
}

bool RecordingBar::isPulsing() const
{
    return m_pulseAnimation.state() == QAbstractAnimation::Running;
}

bool RecordingBar::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::ParentChange)
        applyEnvironment();
    return QWidget::event(event);
}

void RecordingBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_pulse = 1;
    // Starting an animation that already runs has no effect, so it is stopped first to make each
    // showing begin at full opacity.
    m_pulseAnimation.stop();
    m_pulseAnimation.start();
    refreshElapsed();
    // A tick schedules its successor. Without this a second show event would leave two chains
    // running side by side, and `m_tick` could cancel just one of them.
    if (m_tick)
        m_tick->cancel();
    m_tick = m_scheduler.schedule(std::chrono::seconds(1), [this] { tick(); });
}

void RecordingBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing needs to run while the bar is hidden: showEvent() starts both again and brings the
    // elapsed time up to date at once.
    m_pulseAnimation.stop();
    if (m_tick) {
        m_tick->cancel();
        m_tick.reset();
    }
}

void RecordingBar::tick()
{
    // The time is worked out from the recorder's start, not by counting ticks, so a late tick
    // delays the display but adds no lasting error. Each scheduled item brings one tick, hence the
    // new one here.
    refreshElapsed();
    m_tick = m_scheduler.schedule(std::chrono::seconds(1), [this] { tick(); });
}

void RecordingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(painter, QRectF(rect()), 10, red(barTint));
    painter.setBrush(red(m_pulse));
    painter.drawEllipse(QRectF(m_dot->geometry()));
}

void RecordingBar::refresh()
{
    // Any mode other than memo reads as "Listening".
    const bool memo = m_recorder.mode() == VoiceRecorder::Mode::memo;
    m_mode->setText(memo ? QStringLiteral("Recording") : QStringLiteral("Listening"));
    const QString live = m_recorder.liveText();
    m_live->setText(live.isEmpty() ? QStringLiteral("Start speaking\u2026") : live);
    m_live->setColor(foregroundColor(ViewEnvironment::theme(this), liveTextOpacity()));
}

void RecordingBar::refreshElapsed()
{
    // Without a start time the bar shows a duration of zero.
    double seconds = 0;
    if (const auto started = m_recorder.startedAt())
        seconds = std::chrono::duration<double>(m_clock.now() - *started).count();
    m_elapsed->setText(VoiceNoteFormat::duration(seconds));
}

void RecordingBar::applyEnvironment()
{
    const Theme theme = ViewEnvironment::theme(this);
    m_mode->setFont(scaledFont(this, 12, QFont::DemiBold));
    setLabelAndFieldColor(m_mode, foregroundColor(theme));
    m_elapsed->setFont(scaledFont(this, 12));
    setLabelAndFieldColor(m_elapsed, secondaryColor(theme));
    m_live->setFont(scaledFont(this, 12));
    m_cancel->setFont(scaledFont(this, 11));
    m_done->setFont(scaledFont(this, 11, QFont::DemiBold));
    // The live text's colour depends on the theme and on whether there is a transcript, so it is
    // set in refresh(), which has to run after a theme change too.
    refresh();
}

// ---- MemoChip ----

namespace {

// The chip's round play or stop button in the accent colour.
class PlayCircle : public Button {
public:
    explicit PlayCircle(QWidget* parent) : Button(parent)
    {
        setFixedSize(20, 20);
        setFocusPolicy(Qt::NoFocus);
    }
    // A plain field: whoever sets it must also call update().
    QString icon;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor accent = ViewEnvironment::theme(this).accent;
        accent.setAlphaF(0.9f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(rect()));
        Icons::paint(painter, icon, QRectF(rect()), Icons::sideForFontSize(9), NamedColor::white());
    }
};

} // namespace

MemoChip::MemoChip(
    const VoiceMemo& memo, bool playing, std::function<void()> onPlay, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_memo(memo), m_playing(playing)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(6);

    auto* play = new PlayCircle(this);
    m_play = play;
    m_length = new QLabel(VoiceNoteFormat::duration(memo.duration), this);
    row->addWidget(m_play, 0, Qt::AlignVCenter);
    row->addWidget(m_length, 0, Qt::AlignVCenter);
    // Without a transcript there is no label at all and `m_transcript` stays null, which
    // applyEnvironment() checks for.
    if (!memo.transcript.isEmpty()) {
        m_transcript = new ElidedLabel(Qt::ElideRight, this);
        m_transcript->setText(memo.transcript);
        m_transcript->setMaximumWidth(150);
        row->addWidget(m_transcript, 0, Qt::AlignVCenter);
    }
    m_delete = new SymbolButton(QStringLiteral("trash"), 10, SymbolButton::Tint::secondary, 2, this);
    m_delete->setToolTip(QStringLiteral("Delete this memo"));
    // The symbol keeps its room while hidden. A chip that grew as the pointer
    // entered it would push the chips after it along the row, under a pointer
    // that has not moved: the toolkit tells no chip that the pointer is now
    // over it, so the grown chip kept its symbol and a press hit another
    // place than the one the user saw.
    QSizePolicy keepRoom = m_delete->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_delete->setSizePolicy(keepRoom);
    m_delete->hide();
    row->addWidget(m_delete, 0, Qt::AlignVCenter);

    setToolTip(memo.transcript.isEmpty() ? QStringLiteral("Voice memo") : memo.transcript);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(m_play, &QAbstractButton::clicked, this, [onPlay = std::move(onPlay)] {
        if (onPlay)
            onPlay();
    });
    connect(m_delete, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete)
            onDelete();
    });
    // This gives the button its first symbol and accessible name, which PlayCircle does not set
    // itself.
    setPlaying(playing);
    applyEnvironment();
}

void MemoChip::setPlaying(bool playing)
{
    m_playing = playing;
    // The cast holds because the constructor puts a PlayCircle into `m_play` and nothing replaces
    // it. A click does not come here by itself: it calls `onPlay`, and the owner reports the new
    // state through this method.
    auto* play = static_cast<PlayCircle*>(m_play);
    play->icon = playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
    play->setAccessibleName(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    play->update();
}

bool MemoChip::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::ParentChange)
        applyEnvironment();
    return QWidget::event(event);
}

void MemoChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void MemoChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void MemoChip::setHovering(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    m_delete->setVisible(hover);
}

void MemoChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(foregroundColor(ViewEnvironment::theme(this), 0.07));
    const QRectF r(rect());
    // A radius of half the height makes the ends full half circles.
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void MemoChip::applyEnvironment()
{
    const Theme theme = ViewEnvironment::theme(this);
    m_length->setFont(scaledFont(this, 11, QFont::DemiBold));
    setLabelAndFieldColor(m_length, foregroundColor(theme));
    if (m_transcript) {
        m_transcript->setFont(scaledFont(this, 11));
        m_transcript->setColor(secondaryColor(theme));
    }
    update();
}

} // namespace halvex
