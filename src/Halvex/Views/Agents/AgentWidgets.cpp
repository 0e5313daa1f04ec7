/*
 * Shows plain text cut to a number of lines, and tells editable input widgets from others.
 * PlainTextBlock keeps the full text in m_text, while the underlying document holds only what is
 * shown. A new text, line limit, width or font leads to relayout, which cuts the text with fitted,
 * records how much was kept and emits laidOut. m_laidOutWidth remembers the width of the last
 * layout; setting it to -1 forces the next one. Heights are measured from the full text with the
 * same fitted function, so a parent layout can ask about widths not yet in use.
 */
#include "Halvex/Views/Agents/AgentWidgets.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/Switch.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QAbstractSpinBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace halvex {

namespace {

// Must stay the same as the wrap mode set in the PlainTextBlock constructor, or the measured line
// breaks would differ from those on screen.
QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

// ---- PlainTextBlock ----

PlainTextBlock::PlainTextBlock(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fitted measures against the bare viewport width; a document margin would narrow the real
    // lines and put the cut in the wrong place.
    document()->setDocumentMargin(0);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlainTextBlock::setText(const QString& text)
{
    // Equal text is skipped only after a first layout, so setting "" on a new block still lays it
    // out and emits laidOut.
    if (text == m_text && m_laidOutWidth >= 0)
        return;
    m_text = text;
    m_laidOutWidth = -1;
    relayout();
}

void PlainTextBlock::setMaximumLines(int lines)
{
    if (lines == m_maximumLines)
        return;
    // A negative limit counts as 0, no limit, and only an unlimited block gets a scroll bar.
    m_maximumLines = std::max(0, lines);
    setVerticalScrollBarPolicy(m_maximumLines == 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_laidOutWidth = -1;
    relayout();
}

void PlainTextBlock::setTextColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

std::pair<QString, int> PlainTextBlock::fit(const QString& text, const QFont& font, qreal width, int lines)
{
    Fit result = fitted(text, font, width, lines);
    return { std::move(result.shown), result.lines };
}

// Goes through the text paragraph by paragraph and counts wrapped lines until the limit is
// reached; a limit of 0 never cuts. "a\nb\nc" with 2 lines stops at "b", because another paragraph
// follows, and gives "a\nb…", 2 lines and 3 characters kept.
PlainTextBlock::Fit PlainTextBlock::fitted(const QString& text, const QFont& font, qreal width, int lines)
{
    const QString ellipsis = QStringLiteral("…");
    const QFontMetricsF metrics(font);
    const qreal lineWidth = std::max<qreal>(width, 1);
    const auto cutAt = [&](qsizetype kept, int used) { return Fit{ text.left(kept) + ellipsis, used, kept }; };
    int used = 0;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool lastParagraph = end < 0;
        if (lastParagraph)
            end = text.size();
        QString paragraph = text.sliced(start, end - start);
        // No line holds more characters than it is wide in pixels (plus one),
        // so with a limit the rest of a long paragraph need not be laid out.
        bool longer = false;
        if (lines > 0) {
            // With 2 lines left and a width of 100 the bound is 2 * 101 + 1 = 203 characters. The
            // extra one makes sure that a shortened paragraph is longer than the estimate for its
            // lines.
            const qsizetype room = static_cast<qsizetype>(lines - used) * (static_cast<qsizetype>(lineWidth) + 1) + 1;
            if (paragraph.size() > room) {
                paragraph.truncate(room);
                longer = true;
            }
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping());
        layout.beginLayout();
        int here = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(lineWidth);
            ++here;
            if (lines > 0 && used + here == lines) {
                // The last line allowed: cut here when anything follows.
                const qsizetype lineEnd = line.textStart() + line.textLength();
                // Something follows if this paragraph has more text, if it was shortened above, or
                // if another paragraph comes after it. Otherwise the text just fits and stays
                // whole.
                if (lineEnd < paragraph.size() || longer || !lastParagraph) {
                    QString last = paragraph.mid(line.textStart(), line.textLength());
                    // Makes room for the ellipsis; in a very narrow block nothing of the line may
                    // remain but the "…".
                    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
                        last.chop(1);
                    // Avoids a gap before the ellipsis: "word …" becomes "word…". The dropped
                    // spaces do not count as kept.
                    while (last.endsWith(u' '))
                        last.chop(1);
                    layout.endLayout();
                    return cutAt(start + line.textStart() + last.size(), lines);
                }
                break;
            }
        }
        layout.endLayout();
        // An empty paragraph still takes a line, so "a\n\nb" counts as 3.
        used += std::max(here, 1);
        // Characters that take no room filled the part laid out without filling the lines.
        if (longer)
            return cutAt(start + paragraph.size(), used);
        if (lastParagraph)
            break;
        // Steps over the line break. After a final "\n" this is the end of the text, and one more,
        // empty paragraph is counted, as the editor shows it.
        start = end + 1;
    }
    return { text, std::max(used, 1), text.size() };
}

qreal PlainTextBlock::lineHeight() const
{
    return QFontMetricsF(font()).lineSpacing();
}

int PlainTextBlock::shownLines() const
{
    // The document already holds the cut text, so it is counted without a limit.
    return fit(toPlainText(), font(), viewport()->width(), 0).second;
}

// With no line limit and a maximum height of 100 at 16 per line, this gives 6 + 1 = 7 lines, or
// 112: just enough to show that the text exceeds the maximum. With no maximum height either, the
// result is 0 and everything is measured.
int PlainTextBlock::measuredLines() const
{
    if (m_maximumLines > 0 || maximumHeight() >= QWIDGETSIZE_MAX)
        return m_maximumLines;
    // A block that scrolls is never taller than its maximum height: lines beyond it need no measuring.
    return static_cast<int>(maximumHeight() / std::max<qreal>(lineHeight(), 1)) + 1;
}

int PlainTextBlock::heightForWidth(int width) const
{
    const int lines = fitted(m_text, font(), width, measuredLines()).lines;
    return static_cast<int>(std::ceil(lines * lineHeight()));
}

QSize PlainTextBlock::sizeHint() const
{
    // Before the first layout there is no real width to go by, so 240 stands in.
    const int width = m_laidOutWidth > 0 ? m_laidOutWidth : 240;
    return { width, heightForWidth(width) };
}

QSize PlainTextBlock::minimumSizeHint() const
{
    return { 0, static_cast<int>(std::ceil(lineHeight())) };
}

void PlainTextBlock::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    relayout();
}

void PlainTextBlock::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width is unchanged here, so without this relayout would return early and keep the
        // old font's line breaks.
        m_laidOutWidth = -1;
        relayout();
    }
}

void PlainTextBlock::relayout()
{
    const int width = viewport()->width();
    // Changes of height alone end here, so they cost no new layout.
    if (width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    Fit fit = m_maximumLines > 0 ? fitted(m_text, font(), width, m_maximumLines) : Fit{ m_text, 0, m_text.size() };
    m_shownLength = fit.kept;
    // setPlainText resets the cursor and the selection, so it is called only when the shown text
    // really differs.
    if (fit.shown != toPlainText())
        setPlainText(fit.shown);
    // Has the parent layout ask for the height again. The signal comes last, when the shown text
    // and its length already agree.
    updateGeometry();
    Q_EMIT laidOut();
}

// ---- Switch ----

namespace {
} // namespace

// ---- TextButton ----

bool isTextField(const QWidget* widget)
{
    // A null widget fails each cast and gives false. A PlainTextBlock is a read-only
    // QPlainTextEdit, so it gives false too.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    return false;
}

} // namespace halvex
