#include "Halvex/Views/Agents/AgentWidgets.h"

#include "Halvex/Views/ControlStyles.h"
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
    const QString ellipsis = QStringLiteral("…");
    const QStringList paragraphs = text.split(u'\n');
    const QFontMetricsF metrics(font);
    QStringList kept;
    int used = 0;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping());
        layout.beginLayout();
        int here = 0;
        std::optional<QString> cut;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max<qreal>(width, 1));
            ++here;
            if (lines > 0 && used + here == lines) {
                // The last line allowed: cut here when anything follows.
                const qsizetype end = line.textStart() + line.textLength();
                if (end < paragraph.size() || p + 1 < paragraphs.size()) {
                    QString last = paragraph.mid(line.textStart(), line.textLength());
                    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
                        last.chop(1);
                    while (last.endsWith(u' '))
                        last.chop(1);
                    cut = paragraph.left(line.textStart()) + last + ellipsis;
                }
                break;
            }
        }
        layout.endLayout();
        used += std::max(here, 1);
        if (cut) {
            kept << *cut;
            return { kept.join(u'\n'), used };
        }
        kept << paragraph;
    }
    return { text, std::max(used, 1) };
}

qreal PlainTextBlock::lineHeight() const
{
    return QFontMetricsF(font()).lineSpacing();
}

int PlainTextBlock::shownLines() const
{
    return fit(toPlainText(), font(), viewport()->width(), 0).second;
}

int PlainTextBlock::heightForWidth(int width) const
{
    const int lines = fit(m_text, font(), width, m_maximumLines).second;
    return static_cast<int>(std::ceil(lines * lineHeight()));
}

QSize PlainTextBlock::sizeHint() const
{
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
        m_laidOutWidth = -1;
        relayout();
    }
}

void PlainTextBlock::relayout()
{
    const int width = viewport()->width();
    if (width == m_laidOutWidth && toPlainText() == fit(m_text, font(), width, m_maximumLines).first)
        return;
    m_laidOutWidth = width;
    const QString shown = m_maximumLines > 0 ? fit(m_text, font(), width, m_maximumLines).first : m_text;
    if (shown != toPlainText())
        setPlainText(shown);
    updateGeometry();
}

// ---- Switch ----

namespace {
} // namespace

// ---- TextButton ----

TextButton::TextButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(text()) + 2, metrics.height()).toSize();
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor color = m_color;
    if (isDown() || !isEnabled())
        color.setAlphaF(color.alphaF() * 0.6f);
    p.setPen(color);
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

bool isTextField(const QWidget* widget)
{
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
