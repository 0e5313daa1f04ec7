#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace halvex {

// The colours of the notch interface.
struct Theme {
    QString id; // stable: stored in the preferences and used in snapshot file names
    QString name;
    QColor top; // upper part of the panel's background gradient
    QColor bottom; // lower end of the gradient
    QColor accent; // selection, tints, progress
    bool isLight = false; // text, icons and overlays are drawn black instead of white
    // Opacities of the foreground for the fainter texts. Each theme gets the
    // faintest levels that still read on its own gradient and on the cards laid
    // over it (4.5:1 for body text, 3:1 for placeholders), so the text keeps as
    // much of the theme's tint as legibility allows.
    qreal secondaryText = 0.7;
    qreal tertiaryText = 0.6;
    qreal placeholderText = 0.45;

    // The eight built-in themes; the first (Midnight) is the fallback.
    static const std::vector<Theme>& all();

    friend bool operator==(const Theme&, const Theme&) = default;
};

// The standard named colours used by the themes and accent choices.
namespace NamedColor {
QColor black();
QColor white();
QColor orange();
QColor blue();
QColor cyan();
QColor mint();
QColor pink();
QColor purple();
QColor teal();
QColor green();
QColor yellow();
QColor red();
} // namespace NamedColor

// An accent that replaces the theme's own; `theme` keeps the theme's.
enum class AccentChoice { theme, orange, pink, purple, blue, teal, green, yellow, red };

// The text sizes and the scale each one stands for.
enum class TextSize { small, medium, large };

// How the band at the top of the panel is drawn.
enum class TopBarStyle { solid, glass };

// Raw values (as stored in the preferences), in declaration order.
QString rawValue(AccentChoice choice);
QString rawValue(TextSize size);
QString rawValue(TopBarStyle style);
const std::vector<AccentChoice>& allAccentChoices();
const std::vector<TextSize>& allTextSizes();
const std::vector<TopBarStyle>& allTopBarStyles();
// The case whose raw value is exactly `raw`, or none.
std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw);

// None for `theme`, else the named colour of the same name.
std::optional<QColor> accentColor(AccentChoice choice);
// 0.9, 1.0 or 1.15.
double textScale(TextSize size);

} // namespace halvex

Q_DECLARE_METATYPE(halvex::Theme)
