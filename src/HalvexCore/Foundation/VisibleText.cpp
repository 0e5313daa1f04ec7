#include "HalvexCore/Foundation/VisibleText.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace halvex::VisibleText {

namespace {

constexpr char32_t zeroWidthJoiner = 0x200D;

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

bool isPictograph(char32_t c)
{
    return QChar::category(c) == QChar::Symbol_Other;
}

// Marks and modifiers that ride on a pictograph: variation selectors, skin tones.
bool ridesOnPictograph(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing
        || category == QChar::Symbol_Modifier;
}

// A joiner inside an emoji sequence: a pictograph (with its modifiers) before
// it and a pictograph right after it.
bool joinsPictographs(QStringView text, qsizetype at)
{
    qsizetype after = 0;
    codePointAt(text, at, &after);
    qsizetype next = 0;
    if (at + after >= text.size() || !isPictograph(codePointAt(text, at + after, &next)))
        return false;
    qsizetype i = at;
    while (i > 0) {
        qsizetype step = 1;
        if (text[i - 1].isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
            step = 2;
        qsizetype length = 0;
        const char32_t before = codePointAt(text, i - step, &length);
        if (isPictograph(before))
            return true;
        if (!ridesOnPictograph(before))
            return false;
        i -= step;
    }
    return false;
}

// The emoji (U+FE0F) or text (U+FE0E) presentation selector right after a
// pictograph, which only picks how the pictograph is drawn.
bool selectsPresentation(QStringView text, qsizetype at, char32_t c)
{
    if ((c != 0xFE0E && c != 0xFE0F) || at == 0)
        return false;
    qsizetype length = 0;
    const qsizetype step = at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
    return isPictograph(codePointAt(text, at - step, &length));
}

bool showsAsEscape(QStringView text, qsizetype at, char32_t c)
{
    if (!isHidden(c))
        return false;
    if (c == zeroWidthJoiner)
        return !joinsPictographs(text, at);
    return !selectsPresentation(text, at, c);
}

// Default-ignorable code points that are not formatting characters: they
// draw nothing (or nothing but blank space) wherever they stand.
bool isIgnorable(char32_t c)
{
    return c == 0x034F // combining grapheme joiner
        || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 // Hangul fillers
        || c == 0x17B4 || c == 0x17B5 // Khmer inherent vowels
        || (c >= 0x180B && c <= 0x180F) // Mongolian variation selectors and vowel separator
        || (c >= 0x2060 && c <= 0x206F) // word joiner, invisible operators, reserved
        || (c >= 0xFE00 && c <= 0xFE0F) // variation selectors
        || (c >= 0xFFF0 && c <= 0xFFF8) // reserved
        || (c >= 0x1BCA0 && c <= 0x1BCA3) // shorthand format controls
        || (c >= 0x1D173 && c <= 0x1D17A) // musical formatting
        || (c >= 0xE0000 && c <= 0xE0FFF); // tags, variation selectors supplement, reserved
}

// A combining mark drawn through the character before it, such as U+0336,
// which strikes a word through.
bool isOverlay(char32_t c)
{
    constexpr int overlayClass = 1;
    return QChar::combiningClass(c) == overlayClass;
}

void appendEscape(QString& out, char32_t c)
{
    const bool wide = c > 0xFFFF;
    out += wide ? QStringLiteral("\\U") : QStringLiteral("\\u");
    out += QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(wide ? 8 : 4, u'0');
}

} // namespace

bool isHidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Other_Control:
        return c != u'\n' && c != u'\t';
    default:
        return isIgnorable(c) || isOverlay(c);
    }
}

QString revealed(const QString& text)
{
    const QStringView view(text);
    qsizetype first = 0;
    qsizetype length = 0;
    for (; first < view.size(); first += length) {
        if (showsAsEscape(view, first, codePointAt(view, first, &length)))
            break;
    }
    if (first == view.size())
        return text;

    QString out;
    out.reserve(text.size() + 16);
    out += view.first(first);
    for (qsizetype i = first; i < view.size(); i += length) {
        const char32_t c = codePointAt(view, i, &length);
        if (showsAsEscape(view, i, c))
            appendEscape(out, c);
        else
            out += view.sliced(i, length);
    }
    return out;
}

QString marked(const QString& text, LineFeeds feeds)
{
    const QString shown = revealed(text);
    if (!shown.contains(u'\t') && !shown.contains(u'\n'))
        return shown;
    const QString lineFeed = feeds == LineFeeds::broken ? QStringLiteral("\u23CE\n") : QStringLiteral("\u23CE");
    QString out;
    out.reserve(shown.size() + 16);
    for (const QChar c : shown) {
        if (c == u'\t')
            out += QChar(0x2192);
        else if (c == u'\n')
            out += lineFeed;
        else
            out += c;
    }
    return out;
}

qsizetype characterCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace halvex::VisibleText
