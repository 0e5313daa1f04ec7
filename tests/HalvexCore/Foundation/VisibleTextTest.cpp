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
    for (const char32_t c : { U'\u202E', U'\u200B', U'\u00AD', U'\r', U'\u2028', U'\U000E0001' })
        EXPECT_TRUE(VisibleText::isHidden(c)) << static_cast<unsigned>(c);
    for (const char32_t c : { U'a', U'\n', U'\t', U' ', U'\u00A0', U'\uFE0F', U'\U0001F600' })
        EXPECT_FALSE(VisibleText::isHidden(c)) << static_cast<unsigned>(c);
}

TEST(VisibleText, TextWithoutHiddenCharactersIsNotCopied)
{
    const QString text = QStringLiteral("npm test");
    EXPECT_EQ(VisibleText::revealed(text).constData(), text.constData());
}

} // namespace
} // namespace halvex
