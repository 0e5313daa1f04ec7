/*
 * Checks how text is broken into lines for a given font and width, holding the balanced wrapping
 * against the greedy one. Measuring and wrapping share the same font, because each limit is
 * computed from the measured advance of the sample text. The first test covers single paragraphs,
 * the second a newline in the text, a word wider than the limit and empty text.
 */
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "support/TextLines.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <algorithm>

namespace halvex {
namespace {

// Texts wrapped at a share of their own width, so that the cases hold in every face.
TEST(TextWrap, BalancedLinesKeepTheLineCountAndEvenThemOut)
{
    struct Case {
        const char* name;
        const char* text;
        // At 0.4 two lines could hold only 0.8 of the text, so at least three are needed; at 1.05
        // there is room to spare on one.
        qreal share; // of the text's width on one line
        int lines;
    };
    const Case cases[] = {
        { "a word or two over", "Keep recent copies one click away (memory only).", 0.9, 2 },
        { "just over half", "Your notch becomes a home for tasks, focus, calendar, music and more", 0.55, 2 },
        { "three lines", "Streaks and focus charts and an assistant of yours can manage your tasks for you", 0.4, 3 },
        { "fits on one line", "Click to open \u00b7 drag to share", 1.05, 1 },
    };
    const QFont font = scaledFont(11, 1.0);
    const QFontMetricsF metrics(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text);
        const qreal width = metrics.horizontalAdvance(text) * c.share;
        const QStringList greedy = wrappedLines(text, font, width);
        const QStringList balanced = balancedLines(text, font, width);
        // A wrong count ends the test here, before the last line is read below.
        ASSERT_EQ(balanced.size(), c.lines);
        EXPECT_EQ(balanced.size(), greedy.size());
        // A break replaces exactly one space, so joining the lines with spaces must give back
        // every word in order.
        EXPECT_EQ(balanced.join(QLatin1Char(' ')), text);
        qreal widest = 0;
        // Starts at the limit, which no line may exceed, so the first line measured can only lower
        // it.
        qreal narrowest = width;
        for (const QString& line : balanced) {
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
            widest = std::max(widest, metrics.horizontalAdvance(line));
            narrowest = std::min(narrowest, metrics.horizontalAdvance(line));
        }
        // With a single line there is nothing to even out, so both wrappings must agree.
        if (c.lines == 1) {
            EXPECT_EQ(balanced, greedy);
            continue;
        }
        // Even: the lines differ by less than a third of the width, and the last is more than a word or two.
        EXPECT_LT(widest - narrowest, width / 3) << balanced.join(QLatin1Char('|')).toStdString();
        EXPECT_GE(test::wordCount(balanced.back()), 3) << balanced.join(QLatin1Char('|')).toStdString();
    }
}

TEST(TextWrap, ParagraphsWrapEachOnTheirOwnAndALongWordStaysWhole)
{
    const QFont font = scaledFont(13, 1.0);
    const QFontMetricsF metrics(font);
    const QString first = QStringLiteral("tasks, focus, calendar, music and more");
    const QString second = QStringLiteral("always one hover away");
    // At 0.8 of its own width the first paragraph needs two lines, while the shorter second one
    // fits on one, hence three in total.
    const qreal width = metrics.horizontalAdvance(first) * 0.8;
    const QStringList lines = balancedLines(first + QLatin1Char('\n') + second, font, width);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0] + QLatin1Char(' ') + lines[1], first);
    EXPECT_EQ(lines[2], second);

    const QString word = QStringLiteral("Supercalifragilistic");
    // The limit is narrower than the word, which then overflows instead of being split, and the
    // rest starts a new line.
    EXPECT_EQ(balancedLines(word + QStringLiteral(" and more"), font, metrics.horizontalAdvance(word) * 0.8),
        QStringList({ word, QStringLiteral("and more") }));
    // Empty text still gives one empty line, not an empty list.
    EXPECT_EQ(balancedLines(QString(), font, 100), QStringList({ QString() }));
}

} // namespace
} // namespace halvex
