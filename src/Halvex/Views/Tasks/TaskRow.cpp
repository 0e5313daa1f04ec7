/*
 * Shows one task as a row and turns clicks, menu choices and dropped files into calls on the
 * store. The row keeps a copy of the task in m_task, and refresh() derives icons, texts, colours
 * and visibility from that copy and the theme. Actions leave the copy alone: they send the task's
 * id to the store, and the copy changes only when setTask() brings the new state. A rename runs
 * from startRename() through setEditing() to commitRename() or a cancel. Both a rename and an open
 * menu hold the row, and heldChanged tells the host to look at isHeld() again.
 */
#include "Halvex/Views/Tasks/TaskRow.h"

#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Controls/StyledMenu.h"
#include "Halvex/Views/Tasks/FileDrops.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/VisibleText.h"
#include "HalvexCore/Tasks/DueLabel.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace halvex {

namespace {

constexpr qreal baseFontSize = 13;

// Files show as a paper clip with their name; web links as a link with the whole address.
bool isFile(const QUrl& url)
{
    return url.isLocalFile();
}

} // namespace

// ---- TaskTitle ----

TaskTitle::TaskTitle(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TaskTitle::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The width in sizeHint() comes from the text, so the layout has to ask again; a new colour or
    // strike-through needs only a repaint.
    updateGeometry();
    update();
}

void TaskTitle::setStruckThrough(bool struck)
{
    if (struck == m_struck)
        return;
    m_struck = struck;
    update();
}

void TaskTitle::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize TaskTitle::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up with one pixel to spare, so a title given its full hint is not cut off by
    // rounding: an advance of 80.2 asks for 82.
    return { static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 1,
        static_cast<int>(std::ceil(metrics.height())) };
}

QSize TaskTitle::minimumSizeHint() const
{
    // A minimum width of zero lets the layout squeeze a long title below its text width;
    // paintEvent() then shortens it to fit.
    return { 0, sizeHint().height() };
}

void TaskTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f = font();
    // The strike-out goes only on this copy of the font. Setting it on the widget would send a
    // FontChange and a new layout for each toggle.
    f.setStrikeOut(m_struck);
    p.setFont(f);
    // Until setColor() is given a valid colour, the title uses the palette's text colour.
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QString shown = QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TaskTitle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TaskTitle::changeEvent(QEvent* event)
{
    // The hints are measured with the widget's font, so a new font makes the layout's size for the
    // title stale.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

// ---- RenameField ----

RenameField::RenameField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setPlaceholderText(QString());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    // With no frame and a transparent base, the row's own hover or drop fill shows through the
    // field while it is edited.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

void RenameField::keyPressEvent(QKeyEvent* event)
{
    // Caught before QLineEdit sees it, and accepted so that the key does not travel on to the
    // parent widgets as well.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT cancelled();
        return;
    }
    QLineEdit::keyPressEvent(event);
    // Return ends the rename here; it goes no further (to a list it would start another).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

// ---- TaskRow ----

TaskRow::TaskRow(const TaskItem& task, const ViewContext& context, QWidget* parent)
    : FileDropWidget(parent), m_task(task), m_store(context.services.store()), m_context(context)
{
    setAttribute(Qt::WA_Hover, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(6, 5, 6, 5);
    m_layout->setSpacing(8);

    // Created as an empty circle; refresh() sets the symbol and colour that match the task.
    m_check = new SymbolButton(QStringLiteral("circle"), 14, SymbolButton::Tint::secondary, 0, this);
    connect(m_check, &QAbstractButton::clicked, this, &TaskRow::toggle);
    m_layout->addWidget(m_check, 0, Qt::AlignVCenter);

    m_title = new TaskTitle(this);
    connect(m_title, &TaskTitle::doubleClicked, this, &TaskRow::startRename);
    // Without stretch the title stays about as wide as its text, so the attachment icons follow it
    // directly. The rename field has stretch 1 and takes the free width instead.
    m_layout->addWidget(m_title, 0, Qt::AlignVCenter);

    m_rename = new RenameField(this);
    m_rename->hide();
    connect(m_rename, &QLineEdit::returnPressed, this, &TaskRow::commitRename);
    connect(m_rename, &RenameField::cancelled, this, [this] { setEditing(false); });
    m_layout->addWidget(m_rename, 1, Qt::AlignVCenter);

    m_attachments = new QWidget(this);
    auto* attachmentLayout = new QHBoxLayout(m_attachments);
    attachmentLayout->setContentsMargins(0, 0, 0, 0);
    attachmentLayout->setSpacing(8);
    m_attachments->hide();
    m_layout->addWidget(m_attachments, 0, Qt::AlignVCenter);

    // Takes up the free width while the title shows, which pushes the due text, bell and cross to
    // the right edge.
    m_layout->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_due = new QLabel(this);
    m_due->setTextFormat(Qt::PlainText);
    m_layout->addWidget(m_due, 0, Qt::AlignVCenter);

    m_bell = new SymbolButton(QStringLiteral("bell.slash"), 10, SymbolButton::Tint::secondary, 0, this);
    // Reads m_task at the click and not when connected, so the button acts on the task the row
    // shows now, also after a rebind().
    connect(m_bell, &QAbstractButton::clicked, this, [this] { m_store.setRemind(m_task.id, !m_task.remind); });
    m_layout->addWidget(m_bell, 0, Qt::AlignVCenter);

    m_delete = new SymbolButton(QStringLiteral("xmark"), 10, SymbolButton::Tint::secondary, 0, this);
    m_delete->setToolTip(QStringLiteral("Delete"));
    m_delete->hide();
    connect(m_delete, &QAbstractButton::clicked, this, &TaskRow::deleteTask);
    m_layout->addWidget(m_delete, 0, Qt::AlignVCenter);

    // A button consumes its mouse press, so mousePressEvent() of the row would not see it; the
    // signal is passed on here. Attachment icons get the same connection in rebuildAttachments().
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{ m_check, m_bell, m_delete })
        connect(button, &QAbstractButton::pressed, this, &TaskRow::pressed);

    applyFonts();
    // Comes last because refresh() uses every child widget created above.
    refresh();
}

void TaskRow::setTask(const TaskItem& task)
{
    // Leaves the editing state and the typed draft alone, so an update of the same task does not
    // interrupt a rename. For a different task use rebind().
    m_task = task;
    refresh();
}

void TaskRow::rebind(const TaskItem& task)
{
    setEditing(false);
    setTask(task);
}

void TaskRow::toggle()
{
    m_store.toggle(m_task.id);
}

void TaskRow::deleteTask()
{
    m_store.deleteTask(m_task.id);
}

bool TaskRow::looksOverdue(Date due, bool hasTime, Date now, const Calendar& calendar)
{
    // An untimed date stored as today 00:00 is before now at 15:00, but the same-day check keeps
    // it quiet. With a time, 14:00 today is overdue at 15:00. A due date equal to now is not
    // overdue yet.
    return due < now && (hasTime || !calendar.isSameDay(due, now));
}

void TaskRow::applyFonts()
{
    setFont(scaledFont(this, baseFontSize));
    m_title->setFont(scaledFont(this, baseFontSize));
    m_rename->setFont(scaledFont(this, baseFontSize));
    m_due->setFont(scaledFont(this, 11));
}

void TaskRow::refresh()
{
    const Theme theme = ViewEnvironment::theme(this);
    const QColor secondary = secondaryColor(theme);

    m_check->setSymbol(m_task.done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    m_check->setColor(m_task.done ? theme.accent : secondary);

    // The title keeps its characters; the row shows the invisible ones, so it reads as what is stored.
    m_title->setText(VisibleText::revealed(m_task.title));
    m_title->setStruckThrough(m_task.done);
    m_title->setColor(m_task.done ? secondary : foregroundColor(theme));

    // The buttons are rebuilt only when the list of URLs differs from the one last built. They are
    // coloured below in either case, since the theme can change while the list does not.
    if (m_shownAttachments != m_task.attachments)
        rebuildAttachments();
    for (SymbolButton* button : m_attachmentButtons)
        button->setColor(stateColor(theme, StateRole::info));

    // A done task shows no due text, even when it has a date.
    if (m_task.due && !m_task.done) {
        const Calendar calendar = m_context.currentCalendar();
        const Date now = m_context.now();
        m_due->setText(DueLabel::text(*m_task.due, m_task.hasTime, now, calendar, calendar.locale()));
        m_dueColor = looksOverdue(*m_task.due, m_task.hasTime, now, calendar)
            ? stateTextColor(theme, StateRole::problem, 0.85)
            : secondary;
        setTextColor(m_due, m_dueColor);
        m_due->show();
    } else {
        m_due->clear();
        // An invalid colour tells callers of dueColor() that no due text is shown.
        m_dueColor = QColor();
        m_due->hide();
    }

    // The bell needs a time of day and an open task; a task with only a date has none.
    const bool showBell = m_task.hasTime && !m_task.done;
    m_bell->setVisible(showBell);
    m_bell->setSymbol(m_task.remind ? QStringLiteral("bell.fill") : QStringLiteral("bell.slash"));
    m_bell->setColor(m_task.remind ? stateColor(theme, StateRole::reminder) : secondary);
    m_bell->setToolTip(m_task.remind ? QStringLiteral("Reminder on") : QStringLiteral("Reminder off"));

    m_delete->setColor(secondary);
    // The cross follows the pointer and not the task, so a refresh under the pointer must keep it
    // visible.
    m_delete->setVisible(m_hovering);

    m_title->setVisible(!m_editing);
    m_rename->setVisible(m_editing);
    update();
}

void TaskRow::rebuildAttachments()
{
    for (SymbolButton* button : m_attachmentButtons) {
        // Deletion waits for the event loop, because a button may still be in the middle of its
        // own click. Hiding it now keeps it out of the layout until then.
        button->hide();
        button->deleteLater();
    }
    m_attachmentButtons.clear();
    // Remembered so that the next refresh() can tell whether the buttons still match the task.
    m_shownAttachments = m_task.attachments;
    auto* layout = static_cast<QHBoxLayout*>(m_attachments->layout());
    for (const QUrl& url : m_task.attachments) {
        auto* button = new SymbolButton(isFile(url) ? QStringLiteral("paperclip") : QStringLiteral("link"), 11,
            SymbolButton::Tint::foreground, 0, m_attachments);
        button->setToolTip(isFile(url) ? url.fileName() : url.toString());
        // The opener takes files, web links and nothing else; an attachment it
        // cannot open shows nothing.
        connect(button, &QAbstractButton::clicked, this, [this, url] { m_context.urls.open(url); });
        connect(button, &QAbstractButton::pressed, this, &TaskRow::pressed);
        // With this policy a secondary click on the icon raises the signal below, and the row's
        // own context menu does not open.
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, button, url](const QPoint& at) {
            QMenu* menu = makeAttachmentMenu(url, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button->mapToGlobal(at));
        });
        layout->addWidget(button);
        m_attachmentButtons.push_back(button);
    }
    m_attachments->setVisible(!m_attachmentButtons.empty());
}

void TaskRow::startRename()
{
    m_rename->setText(m_task.title);
    setEditing(true);
    m_rename->setFocus(Qt::OtherFocusReason);
    m_rename->end(false);
}

void TaskRow::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    // The keyboard goes back to where the row sits (a list), not on along the focus chain.
    if (!editing && m_rename->hasFocus() && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    // The flag and both widgets change before the signal, so a listener that calls isHeld() sees
    // the new state.
    m_editing = editing;
    m_title->setVisible(!m_editing);
    m_rename->setVisible(m_editing);
    Q_EMIT heldChanged();
}

void TaskRow::commitRename()
{
    const QString draft = m_rename->text();
    setEditing(false);
    // The store trims the text and ignores a blank one.
    m_store.rename(m_task.id, draft);
}

QMenu* TaskRow::makeContextMenu(QWidget* parent, bool fromKeyboard)
{
    auto* menu = new StyledMenu(this, parent);
    const Calendar calendar = m_context.currentCalendar();
    const Date today = calendar.startOfDay(m_context.now());
    // The actions capture the id by value, so they keep to the task the menu was opened for even
    // if the row shows another one by then.
    const QUuid id = m_task.id;
    AppStore* store = &m_store;
    const auto moveTo = [store, id](std::optional<Date> day) { store->move(id, day); };

    menu->addAction(QStringLiteral("Today"), menu, [moveTo, today] { moveTo(today); });
    // Counted from the start of today: opened on 10 March at 16:20, the menu offers 11 March and
    // 17 March, both without the time of day.
    const std::optional<Date> tomorrow = calendar.addingDays(1, today);
    const std::optional<Date> nextWeek = calendar.addingDays(7, today);
    QAction* tomorrowAction = menu->addAction(QStringLiteral("Tomorrow"), menu, [moveTo, tomorrow] {
        // An empty date must not reach moveTo(), where it means the inbox. The action is also
        // disabled when the calendar gives no date.
        if (tomorrow)
            moveTo(tomorrow);
    });
    tomorrowAction->setEnabled(tomorrow.has_value());
    QAction* nextWeekAction = menu->addAction(QStringLiteral("Next Week"), menu, [moveTo, nextWeek] {
        if (nextWeek)
            moveTo(nextWeek);
    });
    nextWeekAction->setEnabled(nextWeek.has_value());
    menu->addAction(QStringLiteral("Inbox"), menu, [moveTo] { moveTo(std::nullopt); });
    menu->addSeparator();
    QPointer<TaskRow> self(this);
    menu->addAction(QStringLiteral("Rename"), menu, [self, id] {
        // A list may have given the row another task meanwhile.
        if (self && self->m_task.id == id)
            self->startRename();
    });
    menu->addAction(QStringLiteral("Delete"), menu, [store, id] { store->deleteTask(id); });
    if (!fromKeyboard)
        return menu;

    // What the pointer reaches on the row's icons.
    const bool bellShown = m_task.hasTime && !m_task.done;
    // The separator is added only when at least one entry follows it.
    if (bellShown || !m_task.attachments.isEmpty())
        menu->addSeparator();
    if (bellShown) {
        // Fixed when the menu is built, so the action does what its label says even if the
        // reminder changes while the menu is open.
        const bool remind = m_task.remind;
        menu->addAction(remind ? QStringLiteral("Turn Reminder Off") : QStringLiteral("Turn Reminder On"), menu,
            [store, id, remind] { store->setRemind(id, !remind); });
    }
    UrlOpener* urls = &m_context.urls;
    for (const QUrl& url : m_task.attachments) {
        QMenu* attachment = new StyledMenu(this, menu);
        attachment->setTitle(isFile(url) ? url.fileName() : url.toString());
        attachment->addAction(QStringLiteral("Open"), attachment, [urls, url] { urls->open(url); });
        attachment->addAction(
            QStringLiteral("Remove Attachment"), attachment, [store, id, url] { store->removeAttachment(id, url); });
        menu->addMenu(attachment);
    }
    return menu;
}

void TaskRow::popUpMenu(std::optional<QPoint> globalPos)
{
    QMenu* menu = makeContextMenu(this, !globalPos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the menu appears, so the host already holds the row. popup() returns at once, so
    // the flag is cleared by aboutToHide and not after the call.
    m_menuOpen = true;
    Q_EMIT heldChanged();
    QPointer<TaskRow> self(this);
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (!self)
            return;
        self->m_menuOpen = false;
        Q_EMIT self->heldChanged();
    });
    // The title is hidden during a rename, so the menu then hangs from the lower left corner of
    // the field.
    const QWidget* under = m_editing ? static_cast<QWidget*>(m_rename) : m_title;
    menu->popup(globalPos.value_or(under->mapToGlobal(QPoint(0, under->height()))));
}

void TaskRow::setRinged(bool ringed)
{
    if (ringed == m_ringed)
        return;
    m_ringed = ringed;
    update();
}

QMenu* TaskRow::makeAttachmentMenu(const QUrl& url, QWidget* parent)
{
    auto* menu = new StyledMenu(this, parent);
    AppStore* store = &m_store;
    const QUuid id = m_task.id;
    menu->addAction(QStringLiteral("Remove Attachment"), menu, [store, id, url] { store->removeAttachment(id, url); });
    return menu;
}

void TaskRow::paintEvent(QPaintEvent*)
{
    // A drop target outranks hovering: with files held over the row the fill is 0.14, under the
    // pointer alone 0.06. With neither, only a ring is left to paint.
    const qreal opacity = isDropTargeted() ? 0.14 : m_hovering ? 0.06 : 0.0;
    if (opacity <= 0 && !m_ringed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (opacity > 0)
        fillRoundedRect(p, QRectF(rect()), 7, foregroundColor(ViewEnvironment::theme(this), opacity));
    // Painted after the fill, so the fill does not cover the ring.
    if (m_ringed)
        FocusRing::paint(p, this, QRectF(rect()));
}

void TaskRow::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT pressed();
    FileDropWidget::mousePressEvent(event);
}

void TaskRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_delete->setVisible(m_hovering);
    update();
}

void TaskRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void TaskRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void TaskRow::filesDroppedHere(const QMimeData* mime)
{
    // Each file arrives by itself and is attached by itself; the store skips a
    // file the task already has.
    AppStore* store = &m_store;
    // Taken at the drop, because the files can arrive later: they go to the task they were dropped
    // on, even if the row has been rebound.
    const QUuid id = m_task.id;
    loadFileURLs(mime, store, [store, id](std::vector<QUrl> urls) { store->attach(id, urls); });
}

void TaskRow::contextMenuEvent(QContextMenuEvent* event)
{
    // Sent before the menu opens, so a list can make this row current first.
    Q_EMIT pressed();
    // An empty position stands for the keyboard: the menu then opens below the title and includes
    // the reminder and attachment entries.
    popUpMenu(event->reason() == QContextMenuEvent::Keyboard ? std::nullopt : std::optional(event->globalPos()));
    event->accept();
}

bool TaskRow::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // Font sizes and colours are read from the environment and not bound to it, so both are
        // applied again on a change. The event then continues to QWidget.
        applyFonts();
        refresh();
    }
    return QWidget::event(event);
}

} // namespace halvex
