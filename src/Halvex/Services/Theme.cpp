/*
 * Supplies the built-in palette and themes, and turns the accent, text size and top bar cases into
 * strings, colours or scales. The theme table and the case lists are function-local statics, built
 * on first use and then shared by reference. Reading an accent back searches its case list with
 * the same rawValue that writes it, so the two directions agree on the spelling.
 */
#include "Halvex/Services/Theme.h"

#include <algorithm>

namespace halvex {

namespace NamedColor {
QColor black()
{
    return QColor(0, 0, 0);
}
QColor white()
{
    return QColor(255, 255, 255);
}
QColor orange()
{
    return QColor(255, 149, 0);
}
// Themes and accent choices share these functions: a change here recolours Graphite and Paper as
// well as the blue accent choice.
QColor blue()
{
    return QColor(0, 122, 255);
}
QColor cyan()
{
    return QColor(50, 173, 230);
}
QColor mint()
{
    return QColor(0, 199, 190);
}
QColor pink()
{
    return QColor(255, 45, 85);
}
QColor purple()
{
    return QColor(175, 82, 222);
}
QColor teal()
{
    return QColor(48, 176, 199);
}
QColor green()
{
    return QColor(52, 199, 89);
}
QColor yellow()
{
    return QColor(255, 204, 0);
}
QColor red()
{
    return QColor(255, 59, 48);
}
} // namespace NamedColor

const std::vector<Theme>& Theme::all()
{
    using namespace NamedColor;
    // The values are positional, in the order of Theme's fields: id, name, top, bottom, accent,
    // isLight, then the secondary, tertiary and placeholder opacities. A field added in the middle
    // of Theme shifts every entry. The first entry must stay the fallback, since ThemeManager
    // takes front() when an id matches none.
    static const std::vector<Theme> themes = {
        { QStringLiteral("midnight"), QStringLiteral("Midnight"), black(), QColor(18, 18, 18), orange(), false, 0.62,
            0.5, 0.4 },
        { QStringLiteral("graphite"), QStringLiteral("Graphite"), QColor(28, 28, 30), QColor(44, 44, 48), blue(), false,
            0.7, 0.58, 0.42 },
        { QStringLiteral("ocean"), QStringLiteral("Ocean"), QColor(10, 26, 51), QColor(14, 58, 90), cyan(), false, 0.75,
            0.63, 0.45 },
        { QStringLiteral("forest"), QStringLiteral("Forest"), QColor(13, 31, 21), QColor(26, 59, 40), mint(), false,
            0.74, 0.62, 0.44 },
        { QStringLiteral("sunset"), QStringLiteral("Sunset"), QColor(36, 16, 31), QColor(74, 29, 46), pink(), false,
            0.7, 0.58, 0.42 },
        { QStringLiteral("lavender"), QStringLiteral("Lavender"), QColor(26, 20, 48), QColor(46, 36, 82), purple(),
            false, 0.7, 0.58, 0.42 },
        { QStringLiteral("paper"), QStringLiteral("Paper"), QColor(242, 242, 245), white(), blue(), true, 0.7, 0.6,
            0.48 },
        { QStringLiteral("sand"), QStringLiteral("Sand"), QColor(241, 232, 218), QColor(251, 247, 240),
            QColor(194, 65, 12), true, 0.7, 0.6, 0.48 },
    };
    return themes;
}

namespace {

// Compares raw with the rawValue of each listed case in turn. The match is exact and
// case-sensitive: "pink" finds AccentChoice::pink, while "Pink" gives none.
template <typename Enum>
std::optional<Enum> fromRaw(const std::vector<Enum>& cases, const QString& raw)
{
    const auto it = std::find_if(cases.begin(), cases.end(), [&](Enum e) { return rawValue(e) == raw; });
    if (it == cases.end())
        return std::nullopt;
    return *it;
}

} // namespace

// These strings are stored, so changing one makes accents saved under the old spelling load as
// `theme`.
QString rawValue(AccentChoice choice)
{
    switch (choice) {
    case AccentChoice::theme:
        return QStringLiteral("theme");
    case AccentChoice::orange:
        return QStringLiteral("orange");
    case AccentChoice::pink:
        return QStringLiteral("pink");
    case AccentChoice::purple:
        return QStringLiteral("purple");
    case AccentChoice::blue:
        return QStringLiteral("blue");
    case AccentChoice::teal:
        return QStringLiteral("teal");
    case AccentChoice::green:
        return QStringLiteral("green");
    case AccentChoice::yellow:
        return QStringLiteral("yellow");
    case AccentChoice::red:
        return QStringLiteral("red");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so
    // compilers that check switches can point out a case that was forgotten.
    return {};
}

// Capitalised, unlike the accents. ThemeManager's constructor spells out "Small" and "Large"
// itself, so a change here has to be made there too, or the saved size loads as medium.
QString rawValue(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return QStringLiteral("Small");
    case TextSize::medium:
        return QStringLiteral("Medium");
    case TextSize::large:
        return QStringLiteral("Large");
    }
    return {};
}

QString rawValue(TopBarStyle style)
{
    return style == TopBarStyle::glass ? QStringLiteral("Glass") : QStringLiteral("Solid");
}

// An accent missing from this list could still be saved, but accentChoiceFromRaw would not find it
// again.
const std::vector<AccentChoice>& allAccentChoices()
{
    static const std::vector<AccentChoice> cases
        = { AccentChoice::theme, AccentChoice::orange, AccentChoice::pink, AccentChoice::purple, AccentChoice::blue,
              AccentChoice::teal, AccentChoice::green, AccentChoice::yellow, AccentChoice::red };
    return cases;
}

const std::vector<TextSize>& allTextSizes()
{
    static const std::vector<TextSize> cases = { TextSize::small, TextSize::medium, TextSize::large };
    return cases;
}

const std::vector<TopBarStyle>& allTopBarStyles()
{
    static const std::vector<TopBarStyle> cases = { TopBarStyle::solid, TopBarStyle::glass };
    return cases;
}

std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw)
{
    return fromRaw(allAccentChoices(), raw);
}

// ThemeManager::theme replaces the accent only when this holds a colour, so none leaves the
// theme's own in place.
std::optional<QColor> accentColor(AccentChoice choice)
{
    using namespace NamedColor;
    switch (choice) {
    case AccentChoice::theme:
        return std::nullopt;
    case AccentChoice::orange:
        return orange();
    case AccentChoice::pink:
        return pink();
    case AccentChoice::purple:
        return purple();
    case AccentChoice::blue:
        return blue();
    case AccentChoice::teal:
        return teal();
    case AccentChoice::green:
        return green();
    case AccentChoice::yellow:
        return yellow();
    case AccentChoice::red:
        return red();
    }
    return std::nullopt;
}

// A factor with medium as the unscaled size: 20 becomes 18 at small and 23 at large.
double textScale(TextSize size)
{
    switch (size) {
    case TextSize::small:
        return 0.9;
    case TextSize::medium:
        return 1.0;
    case TextSize::large:
        return 1.15;
    }
    return 1.0;
}

} // namespace halvex
