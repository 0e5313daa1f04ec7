#include "Halvex/Services/Theme.h"
#include "Halvex/Views/ControlStyles.h"
#include "Halvex/Views/ScaledText.h"

#include <gtest/gtest.h>

#include <QPalette>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace halvex;

namespace {

// WCAG 2 relative luminance of an opaque sRGB colour.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// `over` (possibly translucent) composited onto the opaque `under`.
QColor composite(const QColor& over, const QColor& under)
{
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(a * over.redF() + (1 - a) * under.redF()),
        static_cast<float>(a * over.greenF() + (1 - a) * under.greenF()),
        static_cast<float>(a * over.blueF() + (1 - a) * under.blueF()));
}

double contrast(const QColor& text, const QColor& background)
{
    const double a = luminance(composite(text, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// What text of the tabs sits on: both ends of the panel's gradient, and the
// cards (the foreground at 8 %) laid over either end.
std::vector<QColor> backgrounds(const Theme& theme)
{
    std::vector<QColor> result;
    for (const QColor& panel : { theme.top, theme.bottom }) {
        result.push_back(panel);
        result.push_back(composite(foregroundColor(theme, 0.08), panel));
    }
    return result;
}

double lowestContrast(const Theme& theme, const QColor& text)
{
    double lowest = 1000;
    for (const QColor& background : backgrounds(theme))
        lowest = std::min(lowest, contrast(text, background));
    return lowest;
}

} // namespace

TEST(ThemeContrast, everyTextLevelReadsOnItsThemesPanelAndCards)
{
    struct Level {
        const char* name;
        QColor (*color)(const Theme&);
        double minimum;
    };
    const Level levels[] = {
        { "primary", [](const Theme& t) { return toneColor(t, TextTone::primary); }, 4.5 },
        { "secondary", [](const Theme& t) { return toneColor(t, TextTone::secondary); }, 4.5 },
        { "tertiary", [](const Theme& t) { return toneColor(t, TextTone::tertiary); }, 4.5 },
        { "field placeholder", [](const Theme& t) { return panelPalette(t).color(QPalette::PlaceholderText); }, 3.0 },
        { "placeholder", [](const Theme& t) { return placeholderColor(t); }, 3.0 },
    };
    for (const Theme& theme : Theme::all())
        for (const Level& level : levels)
            EXPECT_GE(lowestContrast(theme, level.color(theme)), level.minimum)
                << theme.id.toStdString() << " " << level.name;
}

TEST(ThemeContrast, theLevelsStayInOrderAndKeepTheThemesTint)
{
    for (const Theme& theme : Theme::all()) {
        SCOPED_TRACE(theme.id.toStdString());
        // Fainter levels are drawn translucent, so the panel's hue shows through.
        EXPECT_LT(theme.placeholderText, theme.tertiaryText);
        EXPECT_LT(theme.tertiaryText, theme.secondaryText);
        EXPECT_LT(theme.secondaryText, 1.0);
        const double secondary = lowestContrast(theme, secondaryColor(theme));
        const double tertiary = lowestContrast(theme, tertiaryColor(theme));
        EXPECT_GT(secondary, tertiary);
    }
}

TEST(ThemeContrast, knownRatiosOfTheMeasure)
{
    // Black on white and the mid grey on white, the two ends of the scale.
    EXPECT_NEAR(contrast(QColor(0, 0, 0), QColor(255, 255, 255)), 21.0, 0.01);
    EXPECT_NEAR(contrast(QColor(118, 118, 118), QColor(255, 255, 255)), 4.54, 0.01);
    EXPECT_NEAR(contrast(QColor(0, 0, 0, 0), QColor(40, 40, 40)), 1.0, 1e-9);
}
