/*
 * Builds the Focus tab and keeps it in step with the timer, the ambient player and the store.
 * Controls only send commands to those services; the widgets are updated when the services signal
 * a change, by refreshTimer, refreshAmbient and refreshSummary, which read the current values
 * anew. The start, pause and stop buttons are replaced when the state or the mode changes, while
 * the other widgets live as long as the view. A sound preview belongs to the visible tab and ends
 * when the view is hidden or destroyed.
 */
#include "Halvex/Views/Focus/FocusView.h"

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Focus/AmbientPlayer.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/Controls/StyledMenu.h"
#include "Halvex/Views/Focus/FocusControls.h"
#include "Halvex/Views/Focus/FocusDial.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Tasks/Insights.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

namespace halvex {

namespace {

// A symbol drawn at a font size in one colour.
class SymbolMark final : public QWidget {
public:
    SymbolMark(const QString& icon, qreal fontSize, QWidget* parent = nullptr)
        : QWidget(parent), m_icon(icon), m_fontSize(fontSize)
    {
        // The mark is decoration: a click on it goes to the widget beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The colour is invalid until this is called; the view does so for each of its marks while it
    // is being constructed, in applyFonts or refreshAmbient.
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

    QSize sizeHint() const override
    {
        // Read from the text scale at each call and rounded up, so that the box is never smaller
        // than the symbol paintEvent draws.
        const int side
            = static_cast<int>(std::ceil(Icons::sideForFontSize(m_fontSize * ViewEnvironment::textScale(this))));
        return { side, side };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Icons::paint(
            p, m_icon, QRectF(rect()), Icons::sideForFontSize(m_fontSize * ViewEnvironment::textScale(this)), m_color);
    }

private:
    QString m_icon;
    qreal m_fontSize;
    QColor m_color;
};

// The preview button: a symbol and a title without chrome, in the accent while
// a preview plays.
class PreviewButton final : public Button {
public:
    explicit PreviewButton(QWidget* parent = nullptr) : Button(parent) { setFocusPolicy(Qt::NoFocus); }

    void set(bool previewing)
    {
        m_previewing = previewing;
        setText(previewing ? QStringLiteral("Stop preview") : QStringLiteral("Preview"));
        m_icon = previewing ? QStringLiteral("stop.circle") : QStringLiteral("headphones");
        // The two titles differ in width, so the layout has to ask for the size hint again.
        updateGeometry();
        update();
    }
    QString icon() const { return m_icon; }

    QSize sizeHint() const override
    {
        const QFont font = scaledFont(this, 10.5);
        // The 2 extra points leave 1 on each side, which is where paintEvent starts drawing.
        return QSizeF(CompactLabel::width(m_icon, text(), font) + 2, QFontMetricsF(font).height() + 2).toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ViewEnvironment::theme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        CompactLabel::paint(p, 1, height() / 2.0, m_icon, text(), scaledFont(this, 10.5),
            m_previewing ? theme.accent : secondaryColor(theme));
    }

private:
    bool m_previewing = false;
    QString m_icon = QStringLiteral("headphones");
};

// The label row's backing: a rounded rectangle of faint ink.
class FieldBacking final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, foregroundColor(ViewEnvironment::theme(this), 0.07));
    }
};

// The "Yours" tile, with its one menu item.
class CustomSoundTile final : public SoundTile {
public:
    CustomSoundTile(AmbientPlayer& ambient, QWidget* parent)
        : SoundTile(AmbientSound::custom, parent), m_ambient(ambient)
    {
    }

protected:
    // A click on the tile opens the file chooser only while no file is set, so this menu is the
    // way to replace one.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        StyledMenu menu(this);
        menu.addAction(QStringLiteral("Choose another file\u2026"), [this] { m_ambient.chooseCustomFile(); });
        // Blocks until the menu closes, which is why the menu can live on the stack.
        menu.exec(event->globalPos());
    }

private:
    AmbientPlayer& m_ambient;
};

QLabel* textLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Text is shown literally, never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// ---- TodaySummary ----

TodaySummary::TodaySummary(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TodaySummary::set(int sessions, std::int64_t minutes)
{
    // The store signals every change of its data, and most leave these two figures as they are.
    if (sessions == m_sessions && minutes == m_minutes)
        return;
    m_sessions = sessions;
    m_minutes = minutes;
    update();
}

QString TodaySummary::text() const
{
    // Gives for example "50 min today · 2 sessions"; the plural s is dropped for exactly one, so
    // none reads "0 sessions".
    return QStringLiteral("%1 min today \u00B7 %2 session%3")
        .arg(m_minutes)
        .arg(m_sessions)
        .arg(m_sessions == 1 ? QString() : QStringLiteral("s"));
}

QSize TodaySummary::sizeHint() const
{
    const QFontMetricsF metrics(scaledFont(this, 10.5));
    // At least as wide as the longest row of dots, 8 of 7 points with 7 gaps of 4, which is 84.
    // The height is the dots, a gap of 5 and the text line.
    return QSizeF(std::max(metrics.horizontalAdvance(text()), 8 * 7 + 7 * 4.0), 7 + 5 + metrics.height()).toSize();
}

void TodaySummary::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At least 4 dots and at most 8: no session shows 4 faint ones, 2 sessions 2 lit and 2 faint,
    // 10 sessions 8 lit. The text still gives the true count.
    const int dots = std::clamp(m_sessions, 4, 8);
    const qreal rowWidth = dots * 7 + (dots - 1) * 4;
    qreal x = (width() - rowWidth) / 2;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < dots; ++i) {
        p.setBrush(i < m_sessions ? theme.accent : foregroundColor(theme, 0.12));
        p.drawEllipse(QRectF(x, 0, 7, 7));
        // One dot of 7 and the gap of 4.
        x += 11;
    }
    const QFont font = scaledFont(this, 10.5);
    p.setFont(font);
    p.setPen(secondaryColor(theme));
    // The text starts at 12, the 7 and 5 that sizeHint reserves above it.
    p.drawText(QRectF(0, 12, width(), QFontMetricsF(font).height()), Qt::AlignHCenter | Qt::AlignVCenter, text());
}

// ---- FocusView ----

FocusView::FocusView(const ViewContext& context, std::vector<int> presets, QWidget* parent)
    : QWidget(parent),
      m_focus(context.services.focus()),
      m_store(context.services.store()),
      m_ambient(context.services.ambient()),
      m_presets(std::move(presets)),
      m_context(context)
{
    // Both columns are built before anything is connected or refreshed, because the slots and the
    // refresh methods use their widgets without testing for null.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(22);
    row->addWidget(buildLeft(), 0, Qt::AlignTop);
    row->addWidget(buildRight(), 1, Qt::AlignTop);

    // Each second only the dial changes; the rest follows the session's state.
    connect(&m_focus, &FocusTimer::tickChanged, m_dial, &FocusDial::refresh);
    // Typing in the field comes back through this signal. Setting an equal text again would move
    // the cursor to the end, so the field is written only when it differs.
    connect(&m_focus, &FocusTimer::labelChanged, this, [this] {
        if (m_label->text() != m_focus.label())
            m_label->setText(m_focus.label());
        m_dial->refresh();
    });
    // The braced list needs pointers of one type, so only signals with the same signature can join
    // it.
    for (auto signal : { &FocusTimer::modeChanged, &FocusTimer::targetMinutesChanged })
        connect(&m_focus, signal, this, &FocusView::refreshTimer);
    connect(&m_focus, &FocusTimer::stateChanged, this, &FocusView::refreshTimer);
    connect(&m_ambient, &AmbientPlayer::changed, this, &FocusView::refreshAmbient);
    connect(&m_store, &AppStore::dataChanged, this, &FocusView::refreshSummary);

    // The signals report later changes only, so the first state is filled in by hand here.
    applyFonts();
    refreshTimer();
    refreshAmbient();
    refreshSummary();
}

FocusView::~FocusView()
{
    // Leaving the tab ends an audition; a session's sound goes on.
    if (m_ambient.previewing())
        m_ambient.setPreviewing(false);
}

QWidget* FocusView::buildLeft()
{
    auto* left = new QWidget(this);
    // The fixed width holds the 190-point dial with 5 points to spare on each side; the right
    // column takes what remains.
    left->setFixedWidth(200);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_dial = new FocusDial(m_focus, 190, m_context.clock, m_context.calendar, left);
    column->addWidget(m_dial, 0, Qt::AlignHCenter);
    m_summary = new TodaySummary(left);
    column->addWidget(m_summary);
    return left;
}

QWidget* FocusView::buildRight()
{
    auto* right = new QWidget(this);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QStringList modes;
    // The segments follow the order of allModes, and the chosen index leads back into it.
    // refreshTimer selects segment 0 for the countdown and 1 otherwise, so the countdown must stay
    // first.
    for (FocusTimer::Mode mode : FocusTimer::allModes)
        modes << FocusTimer::rawValue(mode);
    m_mode = new SegmentedControl(modes, 170, SegmentedControl::Size::regular, right);
    connect(m_mode, &SegmentedControl::chosen, this,
        [this](int index) { m_focus.setMode(FocusTimer::allModes[static_cast<std::size_t>(index)]); });
    column->addWidget(m_mode, 0, Qt::AlignLeft);

    m_labelRow = new FieldBacking(right);
    auto* labelLayout = new QHBoxLayout(m_labelRow);
    labelLayout->setContentsMargins(10, 6, 10, 6);
    labelLayout->setSpacing(6);
    m_scope = new SymbolMark(QStringLiteral("scope"), 11, m_labelRow);
    labelLayout->addWidget(m_scope);
    m_label = new QLineEdit(m_labelRow);
    m_label->setFrame(false);
    m_label->setPlaceholderText(QStringLiteral("What are you focusing on?"));
    // Has an effect on macOS only, where the system would draw its focus ring around the field.
    m_label->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_label->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_label->setText(m_focus.label());
    // textEdited reports the user's typing but not setText, so a label coming from the timer is
    // not sent back to it.
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString& text) { m_focus.setLabel(text); });
    labelLayout->addWidget(m_label, 1);
    column->addWidget(m_labelRow);

    m_presetsRow = new QWidget(right);
    auto* presets = new QHBoxLayout(m_presetsRow);
    presets->setContentsMargins(0, 0, 0, 0);
    presets->setSpacing(6);
    // m_presetButtons gets one button per entry, in the same order; refreshTimer pairs the two
    // lists by index. A preset of 25 reads "25m".
    for (int minutes : m_presets) {
        auto* button = new PresetButton(QStringLiteral("%1m").arg(minutes), m_presetsRow);
        connect(button, &QAbstractButton::clicked, this, [this, minutes] { m_focus.setTargetMinutes(minutes); });
        presets->addWidget(button);
        m_presetButtons.push_back(button);
    }
    presets->addStretch(1);
    column->addWidget(m_presetsRow);

    // Stays empty here; the first refreshTimer fills it through rebuildControls.
    m_controls = new QWidget(right);
    m_controlsLayout = new QHBoxLayout(m_controls);
    m_controlsLayout->setContentsMargins(0, 0, 0, 0);
    m_controlsLayout->setSpacing(10);
    column->addWidget(m_controls);

    column->addWidget(buildSoundscape());
    return right;
}

QWidget* FocusView::buildSoundscape()
{
    // The parent is provisional: adding the section to the right column's layout moves it to that
    // column.
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_soundscapeTitle = textLabel(section);
    m_soundscapeTitle->setText(QStringLiteral("SOUNDSCAPE"));
    header->addWidget(m_soundscapeTitle);
    m_speaker = new SymbolMark(QStringLiteral("speaker.wave.2.fill"), 9, section);
    header->addWidget(m_speaker);
    header->addStretch(1);
    auto* preview = new PreviewButton(section);
    connect(preview, &QAbstractButton::clicked, this, [this] { m_ambient.setPreviewing(!m_ambient.previewing()); });
    // Kept under its base type, but refreshAmbient casts it back without a check, so nothing but a
    // PreviewButton may be stored here.
    m_preview = preview;
    header->addWidget(preview);
    column->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    int index = 0;
    for (AmbientSound sound : AmbientSounds::all) {
        // The custom sound gets the tile with the context menu; for the rest of this view both
        // kinds are plain SoundTiles.
        SoundTile* tile
            = sound == AmbientSound::custom ? new CustomSoundTile(m_ambient, section) : new SoundTile(sound, section);
        connect(tile, &QAbstractButton::clicked, this, [this, sound] { pick(sound); });
        // Five tiles to a row: index 7 lands in row 1, column 2.
        grid->addWidget(tile, index / 5, index % 5);
        m_tiles.push_back(tile);
        ++index;
    }
    // Equal stretch shares the width evenly among the five columns.
    for (int c = 0; c < 5; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);

    m_volumeRow = new QWidget(section);
    auto* volume = new QHBoxLayout(m_volumeRow);
    volume->setContentsMargins(0, 0, 0, 0);
    volume->setSpacing(8);
    m_quiet = new SymbolMark(QStringLiteral("speaker.fill"), 9, m_volumeRow);
    volume->addWidget(m_quiet);
    m_volume = new QSlider(Qt::Horizontal, m_volumeRow);
    // The slider counts in thousandths of the player's volume, so 750 stands for 0.75.
    m_volume->setRange(0, 1000);
    m_volume->setFocusPolicy(Qt::NoFocus);
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        const float volume = static_cast<float>(value) / 1000.0f;
        // Half a slider step. A volume of 0.3334 sits at position 333, which reads back as 0.333;
        // so small a difference is rounding and must not overwrite the player's value.
        if (std::fabs(volume - m_ambient.volume()) >= 0.0005f)
            m_ambient.setVolume(volume);
    });
    volume->addWidget(m_volume, 1);
    m_loud = new SymbolMark(QStringLiteral("speaker.wave.3.fill"), 9, m_volumeRow);
    volume->addWidget(m_loud);
    column->addWidget(m_volumeRow);

    // Eliding in the middle keeps both ends of a long file name, its extension included.
    m_caption = new ElidedLabel(Qt::ElideMiddle, section);
    column->addWidget(m_caption);
    return section;
}

bool FocusView::presetsShown() const
{
    // isHidden() tells whether the row itself was hidden; isVisible() would also be false while
    // the window around it is not shown. The other "shown" getters do the same.
    return !m_presetsRow->isHidden();
}

std::vector<RoundButton*> FocusView::controlButtons() const
{
    std::vector<RoundButton*> buttons;
    for (int i = 0; i < m_controlsLayout->count(); ++i) {
        // The layout also holds the start text and a stretch; the stretch has no widget, and the
        // cast turns both into null.
        if (auto* button = qobject_cast<RoundButton*>(m_controlsLayout->itemAt(i)->widget()))
            buttons.push_back(button);
    }
    return buttons;
}

QString FocusView::startText() const
{
    // The label exists only while the timer is idle.
    return m_startText ? m_startText->text() : QString();
}

bool FocusView::speakerShown() const
{
    return !m_speaker->isHidden();
}

QAbstractButton* FocusView::previewButton() const
{
    return m_preview;
}

bool FocusView::previewShown() const
{
    return !m_preview->isHidden();
}

bool FocusView::volumeShown() const
{
    return !m_volumeRow->isHidden();
}

QString FocusView::caption() const
{
    return m_caption->isHidden() ? QString() : m_caption->text();
}

void FocusView::pick(AmbientSound sound)
{
    // The custom sound cannot play without a file, so the first click asks for one instead of
    // selecting it.
    if (sound == AmbientSound::custom && !m_ambient.customFileName())
        m_ambient.chooseCustomFile();
    else
        m_ambient.setSound(sound);
    // Picking a sound while idle plays it at once as a preview, and picking off ends the preview.
    // The player's own sound is read back, because the file branch above has not set it here.
    // During a session the preview is left alone.
    if (m_focus.state() == FocusTimer::State::idle)
        m_ambient.setPreviewing(m_ambient.sound() != AmbientSound::off);
}

void FocusView::rebuildControls()
{
    const FocusTimer::State state = m_focus.state();
    const bool countdown = m_focus.mode() == FocusTimer::Mode::timer;
    // Packs state and mode into one number, different for each pair: a state of value 1 gives 3
    // for a countdown and 2 for a stopwatch.
    const int key = static_cast<int>(state) * 2 + (countdown ? 1 : 0);
    // The same pair needs the same buttons, so they are kept; only the start text can be out of
    // date, for instance after a drag on the dial changed the minutes.
    if (key == m_controlsKey) {
        if (m_startText)
            m_startText->setText(countdown ? QStringLiteral("Start a %1-minute session").arg(m_focus.targetMinutes())
                                           : QStringLiteral("Start the stopwatch"));
        return;
    }
    m_controlsKey = key;
    while (QLayoutItem* item = m_controlsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The label went with the old widgets. startText, applyFonts and the test above rely on null
    // meaning that there is none.
    m_startText = nullptr;

    if (state == FocusTimer::State::idle) {
        auto* start
            = new RoundButton(QStringLiteral("play.fill"), 44, true, QStringLiteral("Start (Return)"), m_controls);
        connect(start, &QAbstractButton::clicked, this, [this] { m_focus.start(); });
        m_controlsLayout->addWidget(start);
        m_startText = textLabel(m_controls);
        // Font and colour are given here too, as applyFonts runs at construction and on a change
        // of environment, not when the controls are rebuilt.
        m_startText->setFont(scaledFont(this, 12));
        setTextColor(m_startText, secondaryColor(ViewEnvironment::theme(this)));
        m_startText->setText(countdown ? QStringLiteral("Start a %1-minute session").arg(m_focus.targetMinutes())
                                       : QStringLiteral("Start the stopwatch"));
        m_controlsLayout->addWidget(m_startText);
    } else {
        const bool running = state == FocusTimer::State::running;
        auto* first = new RoundButton(running ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 44, true,
            running ? QStringLiteral("Pause") : QStringLiteral("Resume"), m_controls);
        // The captured flag cannot go stale: a change between running and paused changes the key,
        // and the button is made anew.
        connect(first, &QAbstractButton::clicked, this, [this, running] {
            if (running)
                m_focus.pause();
            else
                m_focus.resume();
        });
        m_controlsLayout->addWidget(first);
        // Only a countdown has a length to extend; a stopwatch gets just the first button and the
        // end button.
        if (countdown) {
            auto* more = new RoundButton(
                QStringLiteral("goforward.5"), 34, false, QStringLiteral("Add 5 minutes"), m_controls);
            connect(more, &QAbstractButton::clicked, this, [this] { m_focus.addFiveMinutes(); });
            m_controlsLayout->addWidget(more);
        }
        auto* end = new RoundButton(QStringLiteral("stop.fill"), 34, false, QStringLiteral("End session"), m_controls);
        connect(end, &QAbstractButton::clicked, this, [this] { m_focus.stop(); });
        m_controlsLayout->addWidget(end);
    }
    // Packs the buttons to the left. The clearing loop above takes the stretch out again at the
    // next rebuild.
    m_controlsLayout->addStretch(1);
}

void FocusView::refreshTimer()
{
    const bool idle = m_focus.state() == FocusTimer::State::idle;
    const bool countdown = m_focus.mode() == FocusTimer::Mode::timer;
    m_mode->setSelected(countdown ? 0 : 1);
    // The mode can be switched only between sessions, and the presets are offered only where a new
    // countdown could use them.
    m_mode->setEnabled(idle);
    m_presetsRow->setVisible(countdown && idle);
    // A target outside the presets, such as one dragged on the dial, leaves all of them unlit.
    for (std::size_t i = 0; i < m_presetButtons.size(); ++i)
        m_presetButtons[i]->setSelected(m_presets[i] == m_focus.targetMinutes());
    rebuildControls();
    m_dial->refresh();
    // The preview button and the caption depend on whether the timer is idle, so they have to
    // follow a change of its state.
    refreshAmbient();
}

void FocusView::refreshAmbient()
{
    const Theme theme = ViewEnvironment::theme(this);
    const bool idle = m_focus.state() == FocusTimer::State::idle;
    const AmbientSound sound = m_ambient.sound();

    // The speaker alone wears the accent, so it is coloured here and left out of applyFonts.
    static_cast<SymbolMark*>(m_speaker)->setColor(theme.accent);
    m_speaker->setVisible(m_ambient.isPlaying());
    auto* preview = static_cast<PreviewButton*>(m_preview);
    preview->set(m_ambient.previewing());
    // A preview makes sense only with a sound chosen and no session on.
    preview->setVisible(sound != AmbientSound::off && idle);
    for (SoundTile* tile : m_tiles)
        tile->setSelected(tile->sound() == sound);

    m_volumeRow->setVisible(sound != AmbientSound::off);
    // Clamped first, so a volume of 1.3 gives 1000; 0.42 gives 420.
    const int position = static_cast<int>(std::lround(std::clamp(m_ambient.volume(), 0.0f, 1.0f) * 1000));
    // While the user holds the handle its position leads, and the player's echo must not pull it
    // away.
    if (m_volume->value() != position && !m_volume->isSliderDown()) {
        // Without the block, setValue would emit valueChanged and send the rounded position back
        // to the player. It ends with this scope.
        const QSignalBlocker block(m_volume);
        m_volume->setValue(position);
    }

    m_caption->setVisible(sound != AmbientSound::off);
    QString text;
    // A chosen file shows its name. Other sounds show their hint, which says while idle that the
    // sound plays during focus. With the sound off a text is still set, but the caption is hidden.
    if (sound == AmbientSound::custom && m_ambient.customFileName())
        text = QStringLiteral("\u266A ") + *m_ambient.customFileName();
    else
        text = AmbientSounds::hint(sound) + (idle ? QStringLiteral(" \u00B7 plays during focus") : QString());
    m_caption->setText(text);
}

void FocusView::refreshSummary()
{
    // Calendar and time are read once, so the count and the minutes below refer to the same day.
    const Calendar calendar = m_context.currentCalendar();
    const Date now = m_context.now();
    int sessions = 0;
    // Adds 1 for each session that started today. One begun at 23:50 counts for that day, even if
    // it ends after midnight.
    for (const FocusSession& session : m_store.data().focusSessions)
        sessions += calendar.isSameDay(session.start, now);
    // Whole minutes, rounded down: 3599 seconds show as 59.
    m_summary->set(sessions, Insights::focusSeconds(m_store.data(), now, calendar) / 60);
    // Today's figures are not known before the document is read.
    m_summary->setVisible(!m_store.isLoading());
}

void FocusView::applyFonts()
{
    const Theme theme = ViewEnvironment::theme(this);
    QFont title = scaledFont(this, 9.5, QFont::DemiBold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_soundscapeTitle->setFont(title);
    setTextColor(m_soundscapeTitle, secondaryColor(theme));
    m_label->setFont(scaledFont(this, 12));
    // Changes two roles in a copy of the field's palette, so the other roles keep their values.
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::Text, foregroundColor(theme));
    palette.setColor(QPalette::PlaceholderText, placeholderColor(theme));
    m_label->setPalette(palette);
    // These pointers are cast without a check, so they must hold SymbolMark objects.
    for (QWidget* symbol : { m_scope, m_quiet, m_loud })
        static_cast<SymbolMark*>(symbol)->setColor(secondaryColor(theme));
    m_caption->setFont(scaledFont(this, 10));
    m_caption->setColor(tertiaryColor(theme));
    // Null during a session, when there is no start text to restyle.
    if (m_startText) {
        m_startText->setFont(scaledFont(this, 12));
        setTextColor(m_startText, secondaryColor(theme));
    }
}

void FocusView::hideEvent(QHideEvent* event)
{
    // The destructor does the same, because a hide that happens while the base class is being
    // destroyed no longer reaches this override.
    if (m_ambient.previewing())
        m_ambient.setPreviewing(false);
    QWidget::hideEvent(event);
}

void FocusView::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad arrives with the keypad modifier, which is masked out. Return with
    // Shift, Control or another modifier does not count.
    const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // During a session Return goes on to the base class, so a stray press neither restarts nor
    // pauses it.
    if (plainReturn && m_focus.state() == FocusTimer::State::idle) {
        m_focus.start();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FocusView::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        applyFonts();
        // Repaints the accent parts that applyFonts leaves out, the speaker and the preview
        // button.
        refreshAmbient();
    }
    return QWidget::event(event);
}

} // namespace halvex
