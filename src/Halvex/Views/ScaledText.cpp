#include "Halvex/Views/ScaledText.h"

#include "Halvex/Views/ControlStyles.h"

namespace halvex {

QColor tertiaryColor(const Theme& theme)
{
    return foregroundColor(theme, theme.isLight ? 0.3 : 0.35);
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
