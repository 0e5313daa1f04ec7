/*
 * Shows the clipboard history either as an offer to turn it on or as a search field above a list
 * of rows. rebuild() replaces the whole content when the history is switched on or off;
 * rebuildList() replaces only the part below the search field when the items or the query change,
 * so typing never destroys the field being typed in. Rows hold a copy of their item and report
 * clicks through callbacks, which act on the history; the view follows the history's signals. A
 * row's height and its painting share one cache of wrapped lines.
 */
#include "Halvex/Views/Clips/ClipboardView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Views/Clips/ClipsWidgets.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Controls/ScrollIndicator.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Calendar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <unicode/locid.h>

namespace halvex {

namespace {

constexpr double rowPaddingX = 8;
constexpr double rowPaddingY = 5;

// The first `maxLines` lines of `text` laid out in `width`, the last cut with
// an ellipsis when more follows (in `text` or, when `cut`, beyond it). Counts
// the characters handed to the text layout in `laidOut`.
QStringList wrapped(QStringView text, bool cut, const QFont& font, double width, int maxLines, qsizetype& laidOut)
{
    QStringList lines;
    const QFontMetricsF metrics(font);
    qsizetype start = 0;
    // `<=` lets a text that ends in a newline, or is empty, yield one more empty line. After the
    // last paragraph start is size + 1, which ends the loop.
    while (start <= text.size() && lines.size() < maxLines) {
        const qsizetype newline = text.indexOf(u'\n', start);
        const qsizetype end = newline < 0 ? text.size() : newline;
        const QString paragraph = text.mid(start, end - start).toString();
        const bool last = newline < 0;
        start = end + 1;
        if (paragraph.isEmpty()) {
            lines << QString();
            if (lines.size() == maxLines && (!last || cut))
                lines.last() = QStringLiteral("\u2026");
            continue;
        }
        QTextLayout layout(paragraph, font);
        laidOut += paragraph.size();
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width must be set before textLength() is read, since it decides where the line
            // breaks.
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
            if (lines.size() == maxLines) {
                const bool more = line.textStart() + line.textLength() < paragraph.size() || !last || cut;
                if (more) {
                    // Everything from this line's start is elided, not just the part that fitted,
                    // so the cut falls where the width ends and not at the last word break. The
                    // appended ellipsis marks the cut even when this paragraph fits and only later
                    // text is missing.
                    const QString rest = paragraph.mid(line.textStart()) + QStringLiteral("\u2026");
                    laidOut += rest.size();
                    lines.last() = metrics.elidedText(rest, Qt::ElideRight, width);
                }
                break;
            }
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

ClipboardRow::ClipboardRow(
    const ClipboardItem& item, Date now, std::function<void()> onCopy, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), m_item(item), m_now(now), m_onCopy(std::move(onCopy)), m_onDelete(std::move(onDelete))
{
    setAttribute(Qt::WA_Hover);
    // Without tracking, move events arrive only while a button is held, and the tooltip could not
    // follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to copy"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Layouts ask heightForWidth() only when the policy says so; otherwise the height for 300
    // pixels from sizeHint() would serve at any width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString ClipboardRow::shownText() const
{
    return ClipboardRules::rowText(m_item.text);
}

QString ClipboardRow::detailText() const
{
    const QString age = ClipboardRules::relativeTime(m_item.date, m_now, Calendar::interfaceLocale());
    return m_item.sourceApp ? *m_item.sourceApp + QStringLiteral(" \u00b7 ") + age : age;
}

QSize ClipboardRow::sizeHint() const
{
    return QSize(300, heightForWidth(300));
}

double ClipboardRow::textWidth(int width)
{
    // A row 300 wide leaves 300 - 16 - 40 = 244 for text. The floor of 10 keeps the width positive
    // in rows that have not been laid out yet.
    return std::max(10.0, width - 2 * rowPaddingX - 40);
}

// Wraps once per width and keeps the result, so heightForWidth() and paintEvent() see the same
// line breaks. The returned reference lasts only until a later call empties the cache.
const QStringList& ClipboardRow::linesFor(int width) const
{
    const QFont textFont = scaledFont(this, 12.5);
    // The font follows the text scale, and lines broken for another font would no longer fit.
    if (textFont != m_linesFont) {
        m_lines.clear();
        m_linesFont = textFont;
    }
    auto found = m_lines.find(width);
    if (found != m_lines.end())
        return found->second;
    // An entry may be 100,000 characters long, yet a row shows two lines of
    // it: no visible character is narrower than two pixels, so only the head
    // that could fill them is laid out (with a word's margin for the breaks).
    const double available = textWidth(width);
    const QStringView text = QStringView(m_item.text).trimmed();
    // At 244 pixels this is 244 / 2 + 64 = 186 characters a line, or 372 for two lines. A longer
    // text is passed on as cut, so its last line ends in an ellipsis even if the head itself fits.
    const qsizetype head = rowLines * (qsizetype(available / 2) + 64);
    QStringList lines = wrapped(text.left(head), text.size() > head, textFont, available, rowLines, m_laidOut);
    // Up to five widths are held, and the next new one empties the cache. This comes before the
    // insertion, so the entry returned is not thrown away.
    if (m_lines.size() > 4) // widths seen while a layout settles; a few suffice
        m_lines.clear();
    return m_lines.emplace(width, std::move(lines)).first->second;
}

QStringList ClipboardRow::shownLines() const
{
    return linesFor(width());
}

int ClipboardRow::heightForWidth(int width) const
{
    const QFont textFont = scaledFont(this, 12.5);
    const QFont detailFont = scaledFont(this, 10);
    const auto lines = linesFor(width).size();
    // Must add up to the steps paintEvent() takes downwards. With a line spacing of 16 and a
    // detail font 13 high, two lines need 10 + 32 + 2 + 13 = 57 pixels and one line needs 41.
    return int(std::ceil(2 * rowPaddingY + double(std::max<qsizetype>(1, lines)) * QFontMetricsF(textFont).lineSpacing()
        + 2 + QFontMetricsF(detailFont).height()));
}

QRectF ClipboardRow::removeRect() const
{
    const double side = Icons::sideForFontSize(10 * ViewEnvironment::textScale(this)) + 6;
    // Painting, tooltip and click test all use this rectangle, so the cross reacts exactly where
    // it is drawn. It grows with the text scale.
    return QRectF(width() - rowPaddingX - side, rowPaddingY, side, side);
}

void ClipboardRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = ViewEnvironment::theme(this);
    if (m_hovering) {
        fillRoundedRect(painter, QRectF(rect()), 7, foregroundColor(theme, 0.07));
    }
    const QFont textFont = scaledFont(this, 12.5);
    const QFont detailFont = scaledFont(this, 10);
    const double textWidth = ClipboardRow::textWidth(width());
    double y = rowPaddingY;
    painter.setFont(textFont);
    painter.setPen(foregroundColor(theme));
    const double lineHeight = QFontMetricsF(textFont).lineSpacing();
    for (const QString& line : linesFor(width())) {
        painter.drawText(QRectF(rowPaddingX, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    y += 2;
    painter.setFont(detailFont);
    painter.setPen(secondaryColor(theme));
    painter.drawText(QRectF(rowPaddingX, y, textWidth, QFontMetricsF(detailFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter, detailText());

    if (m_hovering) {
        const QRectF remove = removeRect();
        const double copySide = Icons::sideForFontSize(11 * ViewEnvironment::textScale(this));
        // Only drawn: a click on this icon copies because a click anywhere outside removeRect()
        // does.
        Icons::paint(painter, QStringLiteral("doc.on.doc"),
            QRectF(remove.left() - copySide - 6, remove.top(), copySide + 4, remove.height()), copySide, theme.accent);
        Icons::paint(painter, QStringLiteral("xmark"), remove, remove.width() - 6, secondaryColor(theme));
    }
}

void ClipboardRow::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void ClipboardRow::leaveEvent(QEvent*)
{
    m_hovering = false;
    // The pointer may have left from the cross, which would leave "Remove" as the tooltip.
    setToolTip(QStringLiteral("Click to copy"));
    update();
}

void ClipboardRow::mouseMoveEvent(QMouseEvent* event)
{
    setToolTip(removeRect().contains(event->position()) ? QStringLiteral("Remove") : QStringLiteral("Click to copy"));
}

void ClipboardRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The row that was pressed gets the release wherever the pointer is by then, so dragging off
    // the row before letting go cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The cross is drawn only while hovering; without that state a click in its place copies.
    if (m_hovering && removeRect().contains(event->position()))
        m_onDelete();
    else
        m_onCopy();
}

QString ClipboardView::copiedToast()
{
    return QStringLiteral("Copied \u2014 paste with Ctrl+V");
}

ClipboardView::ClipboardView(ClipboardHistory& history, NotchViewModel& vm, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_history(history), m_vm(vm), m_clock(clock)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_history, &ClipboardHistory::enabledChanged, this, &ClipboardView::rebuild);
    // While the history is off there is no search field and no list to fill.
    connect(&m_history, &ClipboardHistory::itemsChanged, this, [this] {
        if (m_search)
            rebuildList();
    });
    rebuild();
}

std::vector<ClipboardRow*> ClipboardView::rows() const
{
    std::vector<ClipboardRow*> out;
    for (const auto& row : m_rows)
        if (row)
            out.push_back(row);
    return out;
}

QString ClipboardView::emptyText() const
{
    return m_empty ? m_empty->texts().value(0) : QString();
}

void ClipboardView::rebuild()
{
    // Hidden at once so that it takes no room in the layout, but deleted later: the click on
    // m_turnOn, a child of this content, can lead here while its handler is still running. The
    // pointers below are reset because they refer to widgets about to go.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_turnOn = nullptr;
    m_search = nullptr;
    m_clear = nullptr;
    m_listArea = nullptr;
    m_empty = nullptr;
    m_rows.clear();
    // The new search field starts empty, and an old query would go on filtering the list unseen.
    m_query.clear();

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    if (!m_history.enabled()) {
        column->addStretch();
        auto* message = new SymbolMessage(QStringLiteral("doc.on.clipboard"), 26,
            { { QStringLiteral("Keep your last %1 copied snippets one click away.").arg(ClipboardRules::maxItems),
                  12.5 },
                { QStringLiteral("Stored in memory only \u2014 never saved to disk, cleared when Orvane quits.\n"
                                 "Anything a password manager marks as private is skipped."),
                    10, true } },
            10, content);
        column->addWidget(message, 0, Qt::AlignHCenter);
        column->addSpacing(10);
        m_turnOn = new PillButton(QStringLiteral("Turn on clipboard history"), content);
        m_turnOn->setFont(scaledFont(this, 12));
        // Only switches the history; the view changes when enabledChanged arrives.
        connect(m_turnOn, &QAbstractButton::clicked, this, [this] { m_history.setEnabled(true); });
        column->addWidget(m_turnOn, 0, Qt::AlignHCenter);
        column->addStretch();
    } else {
        column->setSpacing(8);
        auto* bar = new QWidget(content);
        bar->setObjectName(QStringLiteral("searchBar"));
        const Theme theme = ViewEnvironment::theme(this);
        // The name selector keeps the background off the bar's children, and HexArgb keeps the
        // 0.08 opacity, which the default colour name would drop.
        bar->setStyleSheet(QStringLiteral("#searchBar { background: %1; border-radius: %2px; }")
                               .arg(foregroundColor(theme, 0.08).name(QColor::HexArgb))
                               .arg(Look::fieldRadius));
        FocusRing::ringAsField(bar, Look::fieldRadius);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(8);
        auto* glass = new IconButton(QStringLiteral("magnifyingglass"), 12.5, bar);
        glass->setEnabled(false);
        row->addWidget(glass);
        m_search = new QLineEdit(bar);
        m_search->setFrame(false);
        m_search->setPlaceholderText(QStringLiteral("Search copied text"));
        m_search->setFont(scaledFont(this, 12.5));
        m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                                    .arg(foregroundColor(theme).name(QColor::HexArgb)));
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_query = text;
            rebuildList();
        });
        row->addWidget(m_search, 1);
        m_clear = new PillButton(QStringLiteral("Clear"), bar);
        m_clear->setFont(scaledFont(this, 11));
        // Empties the history itself, not the search text, whatever the query currently shows.
        connect(m_clear, &QAbstractButton::clicked, this, [this] { m_history.clear(); });
        row->addWidget(m_clear);
        column->addWidget(bar);
        m_listArea = new QWidget(content);
        auto* listLayout = new QVBoxLayout(m_listArea);
        listLayout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_listArea, 1);
    }
    layout()->addWidget(content);
    m_content = content;
    content->show();
    if (m_listArea)
        rebuildList();
}

void ClipboardView::rebuildList()
{
    if (!m_listArea)
        return;
    // Goes by the whole history, not the matches, so the button stays when a search finds nothing.
    m_clear->setVisible(!m_history.items().empty());
    QLayout* listLayout = m_listArea->layout();
    // takeAt() hands over the layout item, which must be deleted here; that does not delete the
    // widget it held.
    while (QLayoutItem* item = listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deleted later because a row's own callback can change the history and lead here, and
            // the row must outlive its click handler.
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    m_empty = nullptr;

    const std::vector<ClipboardItem> shown = ClipboardRules::filter(m_history.items(), m_query);
    if (shown.empty()) {
        m_empty = new SymbolMessage(QString(), 0,
            { { m_query.isEmpty() ? QStringLiteral("Copy some text (Ctrl+C) and it shows up here.")
                                  : QStringLiteral("No matches."),
                12 } },
            0, m_listArea);
        listLayout->addWidget(m_empty);
        m_empty->show();
        return;
    }
    // A new scroll area each time, so the list starts at the top again after a change of items or
    // query.
    auto* scroll = new QScrollArea(m_listArea);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new ScrollIndicator(scroll);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // Read once, so all ages in the list count from the same moment.
    const Date now = m_clock.now();
    for (const ClipboardItem& item : shown) {
        const QUuid id = item.id;
        // The item is captured by value because `shown` ends with this function while the
        // callbacks live on in the rows.
        auto onCopy = [this, item] {
            m_history.copy(item);
            m_vm.showToast(copiedToast());
        };
        auto onDelete = [this, id] { m_history.remove(id); };
        auto* row = new ClipboardRow(item, now, onCopy, onDelete, list);
        rows->addWidget(row);
        m_rows.emplace_back(row);
    }
    // The list widget is stretched to the height of the viewport; this takes up the spare room so
    // that a few rows stay together at the top.
    rows->addStretch();
    // The layout has to be in place before setWidget(), which also takes ownership of the list,
    // created without a parent above.
    scroll->setWidget(list);
    listLayout->addWidget(scroll);
    scroll->show();
}

} // namespace halvex
