/*
 * Draws a label whose font and colour follow the view environment and whose wrapped lines are
 * evened out in length. The setters store one property and call refresh(), which derives font and
 * colour again from the stored values. With word wrap on, height calculation and painting take
 * their lines from the same one-entry cache, so the room asked for matches what is drawn; without
 * it both are left to QLabel. The free functions do the wrapping, drop characters the font can't
 * show and map tones to theme colours.
 */
#include "Halvex/Views/ScaledText.h"

#include "Halvex/Views/Controls/Look.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

namespace halvex {

namespace {

// Whether the font, with the fallbacks the text engine would take, has a glyph
// for every character of the cluster; the missing glyph is glyph 0.
bool drawable(const QString& cluster, const QFont& font)
{
    // Answers are kept for the life of the program, because laying out a cluster is costly. The
    // key is family and cluster, so one answer serves all sizes and weights. The table has no
    // lock, so calls belong on one thread.
    static QHash<QString, bool> known;
    const QString key = font.family() + QLatin1Char('\n') + cluster;
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    QTextLayout layout(cluster, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool result = true;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes())
            result = result && glyph != 0;
    }
    known.insert(key, result);
    return result;
}

// The lines of one paragraph, filled line by line up to `width`.
QStringList wrapped(const QString& paragraph, const QFont& font, qreal width)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before start and length are read, as it decides where the line
        // breaks. Trimming removes the space left at the break. A word wider than the width is not
        // split and runs over it.
        line.setLineWidth(width);
        lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Line breaks in the text are kept: each paragraph is wrapped on its own, and an empty one still
// yields one empty line.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width)
{
    QStringList result;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        result << wrapped(paragraph, font, width);
    return result;
}

// Keeps the number of lines that plain wrapping needs but narrows them until they are about
// equally long, so no single word is left on the last line while the others are full. Paragraphs
// are balanced separately.
QStringList balancedLines(const QString& text, const QFont& font, qreal width)
{
    QStringList result;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QStringList lines = wrapped(paragraph, font, width);
        if (lines.size() > 1) {
            // The narrowest width that still takes no more lines: every
            // narrower one needs another line, and no line is shorter than
            // the text shared out evenly.
            const qsizetype count = lines.size();
            qreal fits = width;
            qreal tooNarrow = QFontMetricsF(font).horizontalAdvance(paragraph) / static_cast<qreal>(count) - 1;
            // Halves the gap until half a pixel is left. A paragraph 300 wide in a width of 200
            // takes two lines and starts between 149 and 200; the first try is 174.5, and seven
            // halvings finish it. If the lower bound already reaches the width, the loop is
            // skipped and the plain wrapping stands.
            while (fits - tooNarrow > 0.5) {
                const qreal middle = (fits + tooNarrow) / 2;
                QStringList tried = wrapped(paragraph, font, middle);
                if (tried.size() > count) {
                    tooNarrow = middle;
                } else {
                    fits = middle;
                    // The lines always belong to the current `fits`, so nothing needs wrapping
                    // again after the loop.
                    lines = std::move(tried);
                }
            }
        }
        result << lines;
    }
    return result;
}

// Works on whole grapheme clusters, so an emoji built from several code points is kept or dropped
// as one and never cut apart.
QString withoutMissingGlyphs(const QString& text, const QFont& font)
{
    QString result;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
        const QString cluster = text.mid(start, end - start);
        start = end;
        // Plain Latin text is there in every face.
        const bool ascii = cluster.size() == 1 && cluster.front().unicode() < 0x80;
        // Whitespace passes unasked, since a line break or tab needs no glyph of its own.
        if (ascii || cluster.front().isSpace() || drawable(cluster, font))
            result += cluster;
    }
    // A dropped symbol at either end would leave its space behind: "★ Done" without the star
    // becomes "Done".
    return result.trimmed();
}

QColor toneColor(const Theme& theme, TextTone tone)
{
    switch (tone) {
    case TextTone::primary:
        return foregroundColor(theme);
    case TextTone::secondary:
        return secondaryColor(theme);
    case TextTone::tertiary:
        return tertiaryColor(theme);
    case TextTone::accent:
        return theme.accent;
    case TextTone::attention:
        return stateTextColor(theme, StateRole::attention);
    case TextTone::problem:
        return stateTextColor(theme, StateRole::problem);
    }
    // Reached just for a value outside the enumerators.
    return foregroundColor(theme);
}

ScaledText::ScaledText(const QString& text, double size, QFont::Weight weight, TextTone tone, QWidget* parent)
    : QLabel(parent), m_size(size), m_weight(weight), m_tone(tone)
{
    // Markup characters in the text are shown as they are and not interpreted.
    setTextFormat(Qt::PlainText);
    setText(text);
    refresh();
}

void ScaledText::setTone(TextTone tone)
{
    m_tone = tone;
    refresh();
}

// A fixed colour wins over the tone until an empty value is passed; the tone is kept meanwhile and
// then applies again.
void ScaledText::setFixedColor(std::optional<QColor> color)
{
    m_fixed = color;
    refresh();
}

void ScaledText::setDesign(FontDesign design)
{
    m_design = design;
    refresh();
}

void ScaledText::setWeight(QFont::Weight weight)
{
    m_weight = weight;
    refresh();
}

QColor ScaledText::color() const
{
    return m_fixed.value_or(toneColor(ViewEnvironment::theme(this), m_tone));
}

// Balancing wraps a paragraph several times, so the last result is kept with the text, font and
// width it was made for; a change in any of them makes it anew. The reference points into that
// cache, and the next call with another width overwrites it.
const QStringList& ScaledText::linesFor(int width) const
{
    const QFont shown = font();
    if (m_wrapped.width != width || m_wrapped.text != text() || m_wrapped.font != shown) {
        m_wrapped.text = text();
        m_wrapped.font = shown;
        m_wrapped.width = width;
        m_wrapped.lines = balancedLines(m_wrapped.text, shown, width);
    }
    return m_wrapped.lines;
}

QStringList ScaledText::shownLines() const
{
    if (!wordWrap())
        return text().split(QLatin1Char('\n'));
    // The same width that heightForWidth() arrives at after taking off the margins, so painting
    // normally finds the lines already cached.
    return linesFor(contentsRect().width());
}

int ScaledText::heightForWidth(int width) const
{
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    // The lines drawn, so that what the layout gives is what the text needs.
    const QMargins margins = contentsMargins();
    const QFontMetricsF metrics(font());
    const qsizetype lines = linesFor(width - margins.left() - margins.right()).size();
    // The last line counts with its height and not its spacing: three lines with spacing 18 and
    // height 16 need 2 × 18 + 16 = 52. Rounding up keeps a fraction from cutting off the bottom.
    return qCeil((lines - 1) * metrics.lineSpacing() + metrics.height()) + margins.top() + margins.bottom();
}

void ScaledText::paintEvent(QPaintEvent* event)
{
    if (!wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRectF area = contentsRect();
    const QFontMetricsF metrics(font());
    const QStringList lines = shownLines();
    const qreal block = (lines.size() - 1) * metrics.lineSpacing() + metrics.height();
    // Swaps left and right for right-to-left layouts, which drawText() would not do for these
    // flags by itself.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    // Top alignment is the fallback. Centred, a block of 52 in an area of 100 starts 24 below its
    // top.
    qreal y = area.top();
    if (align & Qt::AlignBottom)
        y = area.bottom() - block;
    else if (align & Qt::AlignVCenter)
        y = area.top() + (area.height() - block) / 2;
    for (const QString& line : lines) {
        // Single-line drawing keeps the painter from breaking a line again that is already
        // wrapped.
        painter.drawText(QRectF(area.left(), y, area.width(), metrics.height()),
            static_cast<int>((align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine), line);
        y += metrics.lineSpacing();
    }
}

// Font and colour are looked up through this widget, so a new parent can change them as much as an
// environment change can. Setting the font in refresh() sends events of other types back here, so
// it does not call itself again.
bool ScaledText::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::ParentChange)
        refresh();
    return QLabel::event(event);
}

void ScaledText::refresh()
{
    setFont(scaledFont(this, m_size, m_weight, m_design));
    setTextColor(this, color());
}

} // namespace halvex
