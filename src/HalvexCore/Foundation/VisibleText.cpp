#include "HalvexCore/Foundation/VisibleText.h"

#include <QStringView>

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

bool showsAsEscape(QStringView text, qsizetype at, char32_t c)
{
    if (!isHidden(c))
        return false;
    return c != zeroWidthJoiner || !joinsPictographs(text, at);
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
        return false;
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

} // namespace halvex::VisibleText
