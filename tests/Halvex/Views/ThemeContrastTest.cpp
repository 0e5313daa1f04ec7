/*
 * Checks that the colours derived from each theme stay readable on that theme's surfaces. Text and
 * focus ring colours are judged by their lowest contrast ratio over the surfaces, while state
 * icons are painted and measured from the resulting image. The remaining cases pin the ratio
 * function to known values, the order of the text levels and the hue of the state colours.
 */
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ScaledText.h"
#include "support/Drawn.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace halvex;

namespace {

// Returns the worst case over the theme's surfaces, so one minimum checked against it holds for
// each of them.
double lowestContrast(const Theme& theme, const QColor& text)
{
    // Lies above 21, the top of the contrast scale, so the first surface replaces it. The result
    // means something only if the theme has at least one surface.
    double lowest = 1000;
    for (const QColor& background : surfaceColors(theme))
        lowest = std::min(lowest, contrastRatio(text, background));
    return lowest;
}

} // namespace

TEST(ThemeContrast, everyTextLevelReadsOnItsThemesPanelAndCards)
{
    struct Level {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each
        // colour is worked out anew for the theme being checked.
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
        // The comparisons are strict, so two levels with the same opacity fail as well.
        EXPECT_LT(theme.tertiaryText, theme.secondaryText);
        EXPECT_LT(theme.secondaryText, 1.0);
        // The order of the opacities does not prove the order on screen, so the contrast after
        // blending is compared too.
        const double secondary = lowestContrast(theme, secondaryColor(theme));
        const double tertiary = lowestContrast(theme, tertiaryColor(theme));
        EXPECT_GT(secondary, tertiary);
    }
}

TEST(ThemeContrast, knownRatiosOfTheMeasure)
{
    // Black on white and the mid grey on white, the two ends of the scale.
    EXPECT_NEAR(contrastRatio(QColor(0, 0, 0), QColor(255, 255, 255)), 21.0, 0.01);
    // This is about the lightest neutral grey that still reaches 4.5 on white; one step lighter
    // falls just below.
    EXPECT_NEAR(contrastRatio(QColor(118, 118, 118), QColor(255, 255, 255)), 4.54, 0.01);
    // Fully transparent text must be blended onto its background before measuring, which leaves no
    // contrast at all. Ignoring the alpha would give about 1.4 here.
    EXPECT_NEAR(contrastRatio(QColor(0, 0, 0, 0), QColor(40, 40, 40)), 1.0, 1e-9);
}

TEST(ThemeContrast, everyStateIconReadsOnEverySurfaceOfEveryTheme)
{
    const StateRole roles[]
        = { StateRole::reminder, StateRole::attention, StateRole::problem, StateRole::success, StateRole::info };
    // Never shown: it only supplies the 24 by 24 size of the images. Being a widget, it needs a
    // running QApplication.
    QWidget canvas;
    canvas.resize(24, 24);
    for (const Theme& theme : Theme::all()) {
        for (const StateRole role : roles) {
            const QColor color = stateColor(theme, role);
            for (const QColor& surface : surfaceColors(theme)) {
                QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
                // The surface goes in first, so that the icon's smoothed edges blend with the
                // colour they are measured against.
                image.fill(surface);
                QPainter painter(&image);
                Icons::paint(painter, QStringLiteral("bell.fill"), QRectF(image.rect()), 16, color);
                // Painting has to be finished before the pixels are read.
                painter.end();
                EXPECT_GE(test::strongestContrast(image, image.rect(), surface), Look::stateContrast)
                    << theme.id.toStdString() << " role " << static_cast<int>(role) << " on "
                    << surface.name().toStdString();
            }
        }
    }
}

TEST(ThemeContrast, aStateColourKeepsItsSystemColourWhereThatReads)
{
    // Relies on the order of the list: the first theme is the one where these system colours are
    // expected unchanged.
    const Theme& midnight = Theme::all().front();
    EXPECT_EQ(stateColor(midnight, StateRole::reminder), NamedColor::yellow());
    EXPECT_EQ(stateColor(midnight, StateRole::problem), NamedColor::red());
    for (const Theme& theme : Theme::all()) {
        // Darkened or lightened, it stays the same hue.
        const QColor reminder = stateColor(theme, StateRole::reminder);
        // Hue runs from 0 to 1, so the tolerance is 3.6 degrees of the colour circle.
        EXPECT_NEAR(reminder.hueF(), NamedColor::yellow().hueF(), 0.01) << theme.id.toStdString();
    }
}

TEST(ThemeContrast, theFocusRingReadsWhateverAccentIsChosen)
{
    for (const Theme& base : Theme::all()) {
        for (const AccentChoice choice : allAccentChoices()) {
            // A copy, so that trying an accent leaves the shared theme untouched for the next
            // choice.
            Theme theme = base;
            // A choice without a colour of its own keeps the accent of the base theme.
            if (const auto accent = accentColor(choice))
                theme.accent = *accent;
            EXPECT_GE(lowestContrast(theme, focusRingColor(theme)), Look::stateContrast)
                << base.id.toStdString() << " " << rawValue(choice).toStdString();
        }
    }
    // Where the accent already reads, the ring takes it exactly, without any adjustment.
    EXPECT_EQ(focusRingColor(Theme::all().front()), Theme::all().front().accent);
}
