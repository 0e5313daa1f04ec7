/*
 * Stacks a quick-add row, the sectioned task list and a footer, and keeps them in step with the
 * store. User actions call the store; its change signal, like the day change, leads to refreshList
 * and refreshFooter, so the action handlers never edit the list themselves. The view's own state
 * is small: the files waiting for the next task, and whether the footer is asking where to move
 * unfinished tasks. The refresh methods use the child widgets without null checks, so the
 * constructor builds all parts first and only then styles and fills them.
 */
#include "Halvex/Views/Tasks/TasksView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/DayChange.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/Tasks/Chip.h"
#include "Halvex/Views/Tasks/FileDrops.h"
#include "Halvex/Views/Tasks/TaskListView.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Tasks/DueLabel.h"
#include "HalvexCore/Tasks/TaskParser.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace halvex {

namespace {

// Spaces of any width and tabs; a line break is not trimmed.
bool isBlank(QChar c)
{
    // The category takes in the no-break space U+00A0 and the ideographic space U+3000 as well as
    // the ASCII space. A tab is a control character by category, so it needs its own test.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedOfSpaces(const QString& text)
{
    // Both ends move inwards over blanks: for two spaces, "a" and a tab, start stops at 2 and end
    // at 3, which leaves "a". In a text of blanks alone start runs up to end, the second loop does
    // nothing and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString plural(int count, const char* noun)
{
    // Only a count of exactly 1 stays singular: 1 gives "1 task", 0 gives "0 tasks". The plural is
    // a bare "s", so the noun must form its plural that way.
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(noun)
        + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

namespace TasksToasts {

QString planned(int count)
{
    if (count == 0)
        return QStringLiteral("No untimed tasks for today to schedule");
    return QStringLiteral("Scheduled ") + plural(count, "task") + QStringLiteral(" into free time");
}

QString wrappedUp(int count, WrapUpTarget target)
{
    return QStringLiteral("Moved ") + plural(count, "task") + QStringLiteral(" to ")
        + (target == WrapUpTarget::tomorrow ? QStringLiteral("tomorrow") : QStringLiteral("inbox"));
}

} // namespace TasksToasts

// ---- QuickAddRow ----

QuickAddRow::QuickAddRow(QWidget* parent) : FileDropWidget(parent)
{
    // Fixed height keeps the row as tall as its content, so spare height in the tab goes to the
    // list, which is added with a stretch.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The focus ring goes round the whole row, the symbol included, not the line edit alone.
    FocusRing::ringAsField(this, Look::fieldRadius);
}

void QuickAddRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The theme is looked up at every paint, so a theme change needs a repaint here and no stored
    // colour has to be renewed. The fill doubles its opacity, 0.08 to 0.16, while files hover.
    fillRoundedRect(p, QRectF(rect()), Look::fieldRadius,
        foregroundColor(ViewEnvironment::theme(this), isDropTargeted() ? 0.16 : 0.08));
}

void QuickAddRow::filesDroppedHere(const QMimeData* mime)
{
    // Accepted at once; the files arrive one by one afterwards.
    Q_EMIT filesDropped(mime);
}

// ---- TasksView ----

TasksView::TasksView(const ViewContext& context, BusyIntervalsSource busyIntervalsToday, QWidget* parent)
    : QWidget(parent),
      m_vm(context.vm),
      m_store(context.services.store()),
      m_busy(std::move(busyIntervalsToday)),
      m_context(context)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(buildInputRow());

    // The empty state stands where the list starts; the list then holds nothing.
    auto* listArea = new QWidget(this);
    auto* listAreaLayout = new QVBoxLayout(listArea);
    listAreaLayout->setContentsMargins(0, 0, 0, 0);
    listAreaLayout->setSpacing(0);
    m_emptyState = new QWidget(listArea);
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->setContentsMargins(0, 40, 0, 0);
    emptyLayout->setSpacing(6);
    m_emptyIcon = new QLabel(m_emptyState);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel(m_emptyState);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setTextFormat(Qt::PlainText);
    emptyLayout->addWidget(m_emptyIcon);
    emptyLayout->addWidget(m_emptyText);
    // Added without a stretch and above the list: when hidden it takes no room and the list begins
    // at the very top.
    listAreaLayout->addWidget(m_emptyState);
    m_list = new TaskListView(context, TaskListView::Style{}, listArea);
    listAreaLayout->addWidget(m_list, 1);
    layout->addWidget(listArea, 1);

    layout->addWidget(buildFooter());

    // The connections name this view as receiver, so they end with it; the store and the notch's
    // model may live on after the page is gone. The footer is refreshed too, because its
    // unfinished count comes from the same data.
    connect(&m_store, &AppStore::dataChanged, this, [this] {
        refreshList();
        refreshFooter();
    });
    connect(&m_vm, &NotchViewModel::focusInputTickChanged, this, [this] { focusInput(); });
    // "Today" and the due texts move on at midnight.
    m_dayChange = new DayChange(
        context,
        [this] {
            refreshList();
            refreshFooter();
        },
        this);

    // None of the signals above has to fire for a new view, so the first styling and filling is
    // done by hand.
    applyEnvironment();
    refreshPreview();
    refreshList();
    refreshFooter();
}

QWidget* TasksView::buildInputRow()
{
    m_quickAdd = new QuickAddRow(this);
    // Kept as a member because refreshFileChips appends chips to this layout long after the row is
    // built.
    m_inputLayout = new QHBoxLayout(m_quickAdd);
    m_inputLayout->setContentsMargins(10, 8, 10, 8);
    m_inputLayout->setSpacing(8);

    m_plusIcon = new QLabel(m_quickAdd);
    m_inputLayout->addWidget(m_plusIcon, 0, Qt::AlignVCenter);

    m_input = new QLineEdit(m_quickAdd);
    // The row paints the backing and carries the focus ring, so the line edit's own frame and the
    // macOS focus rectangle are switched off; otherwise they would be drawn inside it.
    m_input->setFrame(false);
    m_input->setPlaceholderText(QStringLiteral("Add a task — try “Call mom tomorrow at 5pm”"));
    m_input->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_input, &QLineEdit::textChanged, this, [this] { refreshPreview(); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { add(); });
    m_inputLayout->addWidget(m_input, 1, Qt::AlignVCenter);

    m_preview = new Chip(QString(), QStringLiteral("calendar"), NamedColor::blue(), m_quickAdd);
    // Hidden explicitly, since preview() takes the chip's hidden flag as the sign that no date was
    // recognised.
    m_preview->hide();
    m_inputLayout->addWidget(m_preview, 0, Qt::AlignVCenter);

    // The field holds a bounded text; a longer paste or drop keeps only its
    // start, and the user must be told that the rest was left out.
    const QString limit = QLocale(QLocale::English).toString(m_input->maxLength());
    // The limit is read from the field, so text and behaviour cannot drift apart. With Qt's
    // default of 32767 the chip says "Cut to 32,767 characters", grouped the English way whatever
    // the system locale.
    m_cutNotice = new Chip(QStringLiteral("Cut to %1 characters").arg(limit),
        QStringLiteral("exclamationmark.triangle.fill"), NamedColor::orange(), m_quickAdd);
    m_cutNotice->setToolTip(
        QStringLiteral("The field holds %1 characters; the rest of the inserted text was left out").arg(limit));
    m_cutNotice->hide();
    m_inputLayout->addWidget(m_cutNotice, 0, Qt::AlignVCenter);
    connect(m_input, &QLineEdit::inputRejected, this, [this] {
        // Qt can also reject input for reasons other than length, so the notice appears only when
        // the field is full.
        if (m_input->text().size() >= m_input->maxLength())
            m_cutNotice->show();
    });
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The notice stays while the text is exactly at the limit and goes once a single character
        // is deleted, or when add() clears the field.
        if (text.size() < m_input->maxLength())
            m_cutNotice->hide();
    });

    connect(m_quickAdd, &QuickAddRow::filesDropped, this, [this](const QMimeData* mime) {
        loadFileURLs(mime, this, [this](std::vector<QUrl> urls) {
            // Appended, not replaced: several drops before Return add up, and the task gets its
            // files in the order they arrived.
            m_pendingFiles.insert(m_pendingFiles.end(), urls.begin(), urls.end());
            refreshFileChips();
        });
    });
    return m_quickAdd;
}

QWidget* TasksView::buildFooter()
{
    m_footer = new QWidget(this);
    m_footerLayout = new QHBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(0, 0, 0, 0);
    m_footerLayout->setSpacing(8);

    m_planButton = new PillButton(QStringLiteral("Plan my day"), QStringLiteral("wand.and.stars"), m_footer);
    m_planButton->setToolTip(QStringLiteral("Fit today’s untimed tasks into free calendar slots (9:00–18:00)"));
    connect(m_planButton, &QAbstractButton::clicked, this, [this] { planDay(); });

    m_wrapUpButton = new PillButton(QStringLiteral("Wrap up"), QStringLiteral("moon.stars"), m_footer);
    m_wrapUpButton->setToolTip(QStringLiteral("Review today and move what’s left"));
    connect(m_wrapUpButton, &QAbstractButton::clicked, this, [this] { setConfirmingWrapUp(true); });

    // The prompt shares the row with the buttons. refreshFooter shows either the first two buttons
    // or the prompt with its answers, and hidden widgets take no space in the layout.
    m_prompt = new QLabel(m_footer);
    m_prompt->setTextFormat(Qt::PlainText);

    m_tomorrowButton = new PillButton(QStringLiteral("Tomorrow"), m_footer);
    connect(m_tomorrowButton, &QAbstractButton::clicked, this, [this] { wrapUp(WrapUpTarget::tomorrow); });
    m_inboxButton = new PillButton(QStringLiteral("Inbox"), m_footer);
    connect(m_inboxButton, &QAbstractButton::clicked, this, [this] { wrapUp(WrapUpTarget::inbox); });
    m_cancelButton = new PillButton(QStringLiteral("Cancel"), m_footer);
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { setConfirmingWrapUp(false); });

    // The order here is the order on screen, which footerButtons() repeats. The list's type is
    // spelled out because the buttons and the label have different pointer types and none could be
    // deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_planButton, m_wrapUpButton, m_prompt, m_tomorrowButton, m_inboxButton, m_cancelButton })
        m_footerLayout->addWidget(w, 0, Qt::AlignVCenter);
    m_footerLayout->addStretch(1);
    return m_footer;
}

// ---- Quick add ----

void TasksView::add()
{
    // Blank text adds nothing and leaves both the field and the waiting files as they are, so
    // files alone never make a task.
    const QString text = trimmedOfSpaces(m_input->text());
    if (text.isEmpty())
        return;
    // The files are handed over before the list is cleared; the other way round the task would
    // lose its attachments.
    m_store.addTask(text, m_pendingFiles, std::nullopt);
    m_pendingFiles.clear();
    refreshFileChips();
    // Clearing emits textChanged, which hides the due preview and the cut notice, so neither needs
    // resetting here.
    m_input->clear();
}

void TasksView::refreshPreview()
{
    // The text as typed, spaces and all: a field of spaces is not empty, it just
    // holds no date.
    const QString text = m_input->text();
    std::optional<QString> label;
    if (!text.isEmpty()) {
        // Calendar and time are read once and used for both parsing and labelling. Two readings
        // could fall on either side of midnight and name the wrong day.
        const Calendar calendar = m_context.currentCalendar();
        const Date now = m_context.now();
        const ParsedTask parsed = TaskParser::parse(text, calendar, now);
        if (parsed.due)
            label = DueLabel::text(*parsed.due, parsed.hasTime, now, calendar, calendar.locale());
    }
    // Without a date the hidden chip keeps its last text, which is why preview() checks the hidden
    // flag before reading it.
    if (label)
        m_preview->setText(*label);
    m_preview->setVisible(label.has_value());
}

std::optional<QString> TasksView::preview() const
{
    // isHidden() reports the chip's own flag, whereas isVisible() would also be false while a
    // parent is not shown, and a recognised date would then be missed.
    if (m_preview->isHidden())
        return std::nullopt;
    return m_preview->text();
}

void TasksView::refreshFileChips()
{
    // The chips are rebuilt from m_pendingFiles on every change. Deletion is deferred because this
    // can run inside the clicked signal of one of these very chips; hiding takes them out of the
    // row at once.
    for (Chip* chip : m_fileChips) {
        chip->hide();
        chip->deleteLater();
    }
    m_fileChips.clear();
    for (const QUrl& url : m_pendingFiles) {
        auto* chip = new Chip(url.fileName(), QStringLiteral("paperclip"), neutralColor(), m_quickAdd);
        chip->setToolTip(QStringLiteral("Click to remove"));
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &Chip::clicked, this, [this, url] {
            // The URL is captured by value, so erasing from the vector cannot pull it away
            // mid-call. Matching is by URL: if the same file was dropped twice, one click removes
            // both entries.
            std::erase(m_pendingFiles, url);
            refreshFileChips();
        });
        m_inputLayout->addWidget(chip, 0, Qt::AlignVCenter);
        m_fileChips.push_back(chip);
    }
}

bool TasksView::isDropTargeted() const
{
    return m_quickAdd->isDropTargeted();
}

void TasksView::focusInput()
{
    m_input->setFocus(Qt::OtherFocusReason);
}

void TasksView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Laid out at once, so that a view rendered right after being shown (the
    // snapshot mode) finds its rows in place.
    if (QLayout* own = layout())
        own->activate();
    // The tick may have gone up before this view existed, when its signal could not reach it, so a
    // count above 0 focuses the field on the first show. Later shows leave the focus alone; later
    // ticks arrive through the signal.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_vm.focusInputTick() > 0)
            focusInput();
    }
}

// ---- The list ----

void TasksView::refreshList()
{
    const Calendar calendar = m_context.currentCalendar();
    std::vector<TaskGroup> groups = TaskLogic::sections(m_store.data(), m_context.now(), calendar);
    // Emptiness is read before the groups are moved into the list; afterwards the vector's content
    // can no longer be relied on.
    m_emptyState->setVisible(groups.empty());
    m_list->setGroups(std::move(groups));
    // Until the document is read the list is not the user's: it says so
    // instead of calling the plate empty. A task added meanwhile joins it then.
    m_emptyText->setText(m_store.isLoading() ? QStringLiteral("Loading your tasks…")
                                             : QStringLiteral("Nothing on your plate. Add a task above."));
    // Sent last, so a listener finds the list, the empty state and its text already updated.
    Q_EMIT listRebuilt();
}

bool TasksView::showsEmptyState() const
{
    return !m_emptyState->isHidden();
}

QString TasksView::emptyStateText() const
{
    return m_emptyText->text();
}

QStringList TasksView::headers() const
{
    QStringList out;
    for (const auto& [section, header] : m_list->headers())
        out << header->text();
    return out;
}

QColor TasksView::headerColor(TaskSection section) const
{
    // A section without a header in the list yields an invalid QColor, which callers can tell by
    // isValid().
    for (const auto& [s, header] : m_list->headers()) {
        if (s == section)
            return header->palette().color(QPalette::WindowText);
    }
    return {};
}

std::vector<std::pair<TaskSection, TaskRow*>> TasksView::rows() const
{
    return m_list->rows();
}

int TasksView::taskCount() const
{
    return m_list->taskCount();
}

// ---- The footer ----

void TasksView::planDay()
{
    // Calling an empty std::function throws, so a missing source is replaced by no busy intervals.
    // A source that is present is asked at each click.
    const int count = m_store.planDay(m_busy ? m_busy() : std::vector<DateInterval>{});
    m_vm.showToast(TasksToasts::planned(count));
}

void TasksView::wrapUp(WrapUpTarget target)
{
    // The toast reports the number the store returns, not the one in the prompt. Leaving the
    // question also restores the two ordinary buttons.
    const int moved = m_store.wrapUp(target);
    setConfirmingWrapUp(false);
    m_vm.showToast(TasksToasts::wrappedUp(moved, target));
}

void TasksView::setConfirmingWrapUp(bool confirming)
{
    m_confirmingWrapUp = confirming;
    refreshFooter();
}

void TasksView::refreshFooter()
{
    // Counted only while asking, since nothing else shows it. With 3 left the row reads "Move 3
    // unfinished to", Tomorrow, Inbox, Cancel; with 0 it is the all-done text and Close, as there
    // is nothing to move.
    int unfinished = 0;
    if (m_confirmingWrapUp) {
        const Calendar calendar = m_context.currentCalendar();
        unfinished
            = static_cast<int>(TaskLogic::unfinishedThroughToday(m_store.data(), m_context.now(), calendar).size());
        m_prompt->setText(unfinished > 0
                ? QStringLiteral("Move ") + QString::number(unfinished) + QStringLiteral(" unfinished to")
                : QStringLiteral("All done for today 🎉"));
        m_cancelButton->setText(unfinished > 0 ? QStringLiteral("Cancel") : QStringLiteral("Close"));
        // "Cancel" and "Close" differ in width, so the layout is told to ask for the button's size
        // again.
        m_cancelButton->updateGeometry();
    }
    m_planButton->setVisible(!m_confirmingWrapUp);
    m_wrapUpButton->setVisible(!m_confirmingWrapUp);
    // Both act on the tasks shown, which are not there before the document is read.
    m_planButton->setEnabled(!m_store.isLoading());
    m_wrapUpButton->setEnabled(!m_store.isLoading());
    m_prompt->setVisible(m_confirmingWrapUp);
    m_tomorrowButton->setVisible(m_confirmingWrapUp && unfinished > 0);
    m_inboxButton->setVisible(m_confirmingWrapUp && unfinished > 0);
    m_cancelButton->setVisible(m_confirmingWrapUp);
}

std::vector<QAbstractButton*> TasksView::footerButtons() const
{
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* b : { m_planButton, m_wrapUpButton, m_tomorrowButton, m_inboxButton, m_cancelButton }) {
        // Tests the button's own flag, as preview() does, so the answer holds even before the tab
        // is on screen.
        if (!b->isHidden())
            out.push_back(b);
    }
    return out;
}

QString TasksView::wrapUpPrompt() const
{
    return m_prompt->isHidden() ? QString() : m_prompt->text();
}

// ---- Environment ----

void TasksView::applyEnvironment()
{
    // Can run any number of times: everything is worked out again from the current theme, text
    // scale and pixel ratio, and nothing builds on the previous values.
    const Theme theme = ViewEnvironment::theme(this);
    const QColor secondary = secondaryColor(theme);
    const qreal ratio = devicePixelRatioF();

    const qreal plusSide = Icons::sideForFontSize(fontInfo().pointSizeF());
    m_plusIcon->setPixmap(Icons::pixmap(QStringLiteral("plus.circle.fill"), plusSide, secondary, ratio));
    m_plusIcon->setFixedSize(static_cast<int>(plusSide), static_cast<int>(plusSide));

    QPalette inputPalette = m_input->palette();
    // A transparent base lets the row's rounded backing show through; the default would paint an
    // opaque box over it.
    inputPalette.setColor(QPalette::Base, Qt::transparent);
    m_input->setPalette(inputPalette);

    const qreal sparkleSide = Icons::sideForFontSize(17 * ViewEnvironment::textScale(this));
    m_emptyIcon->setPixmap(Icons::pixmap(QStringLiteral("sparkles"), sparkleSide, secondary, ratio));
    setTextColor(m_emptyText, secondary);

    const QFont footerFont = scaledFont(this, 11);
    m_footer->setFont(footerFont);
    m_prompt->setFont(footerFont);
    setTextColor(m_prompt, secondary);
}

bool TasksView::event(QEvent* event)
{
    // Events can reach the widget while its constructor still runs, when the icons and labels that
    // applyEnvironment() touches are null.
    if (!m_footer) // still being built
        return QWidget::event(event);
    // applyEnvironment() sets fonts and palettes on child widgets, not on this one, so it does not
    // bring the same change event back here in a loop.
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::FontChange
        || event->type() == QEvent::PaletteChange)
        applyEnvironment();
    return QWidget::event(event);
}

} // namespace halvex
