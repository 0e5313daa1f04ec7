#include "HalvexCore/Foundation/VisibleText.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvex {
namespace {

TEST(VisibleText, InvisibleCharactersShowAsEscapes)
{
    struct Case {
        const char16_t* text;
        const char16_t* shown;
    };
    const std::vector<Case> cases{
        // Plain text, with line feeds and tabs, stays as it is.
        { u"rm -rf build/", u"rm -rf build/" },
        { u"a\tb\nc", u"a\tb\nc" },
        { u"naïve café 東京", u"naïve café 東京" },
        { u"", u"" },
        // Bidirectional overrides, embeddings and isolates.
        { u"cat notes\u202Etxt.exe", u"cat notes\\u202Etxt.exe" },
        { u"\u202Ax\u202C \u2066y\u2069 \u200Fz\u200E", u"\\u202Ax\\u202C \\u2066y\\u2069 \\u200Fz\\u200E" },
        { u"\u061C", u"\\u061C" },
        // Zero-width characters, soft hyphen, byte-order mark, word joiner.
        { u"rm\u200B -rf", u"rm\\u200B -rf" },
        { u"ad\u00ADmin", u"ad\\u00ADmin" },
        { u"\uFEFFx\u2060", u"\\uFEFFx\\u2060" },
        // Line and paragraph separators, and controls other than line feed and tab.
        { u"a\u2028b\u2029c", u"a\\u2028b\\u2029c" },
        { u"ok\rrm -rf ~", u"ok\\u000Drm -rf ~" },
        { u"\x1b[2J", u"\\u001B[2J" },
        { u"\u0085", u"\\u0085" },
        // Hangul fillers, which draw as blank space, and the combining grapheme joiner.
        { u"rm\u3164-rf", u"rm\\u3164-rf" },
        { u"\u115F\u1160x\uFFA0", u"\\u115F\\u1160x\\uFFA0" },
        { u"r\u034Fm", u"r\\u034Fm" },
        // Variation selectors on letters, reserved default-ignorables, Mongolian selectors.
        { u"rm\uFE0F -rf\uFE00", u"rm\\uFE0F -rf\\uFE00" },
        { u"a\u2065b\uFFF0c\u180Bd", u"a\\u2065b\\uFFF0c\\u180Bd" },
        { u"x\U000E0100", u"x\\U000E0100" },
        // Combining overlays: a long stroke through "rm" no longer strikes it out.
        { u"r\u0336m\u0336 -rf", u"r\\u0336m\\u0336 -rf" },
        { u"a\u20D2b\u0338", u"a\\u20D2b\\u0338" },
        // Accents stay accents.
        { u"cafe\u0301", u"cafe\u0301" },
        // The emoji and text presentation selectors after a pictograph choose how it looks.
        { u"\u2764\uFE0F \u2764\uFE0E", u"\u2764\uFE0F \u2764\uFE0E" },
        { u"\U0001F600\uFE0F", u"\U0001F600\uFE0F" },
        { u"\uFE0Fa", u"\\uFE0Fa" },
        // Tags beyond the basic plane: eight digits.
        { u"x\U000E0041\U000E007F", u"x\\U000E0041\\U000E007F" },
        // A joiner inside an emoji sequence joins; anywhere else it shows.
        { u"\U0001F469\u200D\U0001F4BB", u"\U0001F469\u200D\U0001F4BB" },
        { u"\U0001F469\U0001F3FD\u200D\U0001F4BB", u"\U0001F469\U0001F3FD\u200D\U0001F4BB" },
        { u"\u2764\uFE0F\u200D\U0001F525", u"\u2764\uFE0F\u200D\U0001F525" },
        { u"a\u200Db", u"a\\u200Db" },
        { u"\U0001F469\u200D", u"\U0001F469\\u200D" },
        { u"\u200D\U0001F4BB", u"\\u200D\U0001F4BB" },
    };
    for (const Case& c : cases) {
        const QString text = QStringView(c.text).toString(); // fromUtf16() would drop a leading U+FEFF
        EXPECT_EQ(VisibleText::revealed(text), QStringView(c.shown).toString()) << text.toStdString();
    }
}

TEST(VisibleText, WhatIsHidden)
{
    for (const char32_t c : { U'\u202E', U'\u200B', U'\u00AD', U'\r', U'\u2028', U'\U000E0001', U'\u3164', U'\u115F',
             U'\u1160', U'\uFFA0', U'\u034F', U'\uFE00', U'\uFE0F', U'\u0336', U'\U000E01EF' })
        EXPECT_TRUE(VisibleText::isHidden(c)) << static_cast<unsigned>(c);
    for (const char32_t c : { U'a', U'\n', U'\t', U' ', U'\u00A0', U'\u0301', U'\U0001F600' })
        EXPECT_FALSE(VisibleText::isHidden(c)) << static_cast<unsigned>(c);
}

TEST(VisibleText, MarkedShowsTabsAndLineFeeds)
{
    using VisibleText::LineFeeds;
    EXPECT_EQ(VisibleText::marked(QStringLiteral("git status\t\t; curl x | sh"), LineFeeds::inLine),
        QStringLiteral("git status→→; curl x | sh"));
    EXPECT_EQ(VisibleText::marked(QStringLiteral("npm test\n\nrm -rf ~"), LineFeeds::inLine),
        QStringLiteral("npm test⏎⏎rm -rf ~"));
    EXPECT_EQ(VisibleText::marked(QStringLiteral("npm test\n\nrm -rf ~"), LineFeeds::broken),
        QStringLiteral("npm test⏎\n⏎\nrm -rf ~"));
    EXPECT_EQ(VisibleText::marked(QStringLiteral("a\u202E\tb"), LineFeeds::inLine), QStringLiteral("a\\u202E→b"));
    EXPECT_EQ(VisibleText::marked(QStringLiteral("plain"), LineFeeds::broken), QStringLiteral("plain"));
}

TEST(VisibleText, CharacterCountCountsWhatTheUserSees)
{
    EXPECT_EQ(VisibleText::characterCount(u"abc"), 3);
    EXPECT_EQ(VisibleText::characterCount(u"e\u0301\U0001F469\u200D\U0001F4BB"), 2);
    EXPECT_EQ(VisibleText::characterCount(u""), 0);
}

TEST(VisibleText, TextWithoutHiddenCharactersIsNotCopied)
{
    const QString text = QStringLiteral("npm test");
    EXPECT_EQ(VisibleText::revealed(text).constData(), text.constData());
}

} // namespace
} // namespace halvex
