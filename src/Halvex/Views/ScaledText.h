#pragma once

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QColor>
#include <QLabel>

#include <optional>

namespace halvex {

// The levels of a text's colour on the panel: the theme's foreground, its
// secondary and fainter tertiary styles, the theme's accent, or the text of a
// warning (attention) or an error (problem), held to `Look::textContrast`.
enum class TextTone { primary, secondary, tertiary, accent, attention, problem };

// The colour of a tone in a theme.
QColor toneColor(const Theme& theme, TextTone tone);

// `text` broken into the lines it takes in `font` within `width`: each
// paragraph (ended by a line feed) wraps between words, each line as full as
// it gets (a word wider than the width stays whole).
QStringList wrappedLines(const QString& text, const QFont& font, qreal width);
// The same number of lines, balanced: a paragraph that takes more than one
// line is given the narrowest width that keeps its number of lines, so that
// its lines come out even instead of leaving a word or two alone on the last.
QStringList balancedLines(const QString& text, const QFont& font, qreal width);

// `text` less the characters that no installed font can draw in `font` (an
// emoji where no emoji font is installed), which would show as boxes; the
// spaces left at either end go too.
QString withoutMissingGlyphs(const QString& text, const QFont& font);

// Plain text in a scaled font (size in points times the environment's text
// scale) and a colour that follows the environment's theme; both are
// refreshed whenever the environment changes. A fixed colour, when set,
// replaces the tone. Wrapping text takes the width it is given and balances
// its lines (balancedLines()).
class ScaledText : public QLabel {
    Q_OBJECT

public:
    ScaledText(const QString& text, double size, QFont::Weight weight = QFont::Normal,
        TextTone tone = TextTone::primary, QWidget* parent = nullptr);

    double pointSize() const { return m_size; }
    TextTone tone() const { return m_tone; }
    void setTone(TextTone tone);
    void setFixedColor(std::optional<QColor> color);
    void setDesign(FontDesign design);
    void setWeight(QFont::Weight weight);
    // The colour the text is drawn in.
    QColor color() const;
    // The lines as they are drawn at the current width.
    QStringList shownLines() const;

    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    const QStringList& linesFor(int width) const;

    struct Wrapped {
        QString text;
        QFont font;
        int width = -1;
        QStringList lines;
    };
    mutable Wrapped m_wrapped;

    double m_size;
    QFont::Weight m_weight;
    TextTone m_tone;
    FontDesign m_design = FontDesign::standard;
    std::optional<QColor> m_fixed;
};

} // namespace halvex
