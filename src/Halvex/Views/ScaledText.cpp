#include "Halvex/Views/ScaledText.h"

#include "Halvex/Views/Controls/Look.h"

#include <QGlyphRun>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace halvex {

namespace {

// Whether the font, with the fallbacks the text engine would take, has a glyph
// for every character of the cluster; the missing glyph is glyph 0.
bool drawable(const QString& cluster, const QFont& font)
{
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

} // namespace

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
        if (ascii || cluster.front().isSpace() || drawable(cluster, font))
            result += cluster;
    }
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
    }
    return foregroundColor(theme);
}

ScaledText::ScaledText(const QString& text, double size, QFont::Weight weight, TextTone tone, QWidget* parent)
    : QLabel(parent), m_size(size), m_weight(weight), m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    refresh();
}

void ScaledText::setTone(TextTone tone)
{
    m_tone = tone;
    refresh();
}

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

bool ScaledText::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::ParentChange)
        refresh();
    return QLabel::event(event);
}

void ScaledText::refresh()
{
    setFont(scaledFont(this, m_size, m_weight, m_design));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color());
    setPalette(pal);
}

} // namespace halvex
