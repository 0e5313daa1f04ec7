#include "HalvexCore/Tasks/TaskParser.h"

#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Tasks/DateRecognizer.h"

#include <QRegularExpression>

#include <array>
#include <iterator>
#include <string_view>

namespace halvex {

namespace {

// Whether a date phrase names a time of day. A phrase without one ("tomorrow",
// "tomorrow at 5") sets only the day, whatever time the recogniser gave it.
constexpr char16_t timeHintPattern[]
    = uR"((\d{1,2}(:\d{2})?\s*(am|pm|a\.m\.|p\.m\.)|\d{1,2}:\d{2}|\bnoon\b|\bmidnight\b|\bmorning\b|\bafternoon\b|\bevening\b|\btonight\b))";
static_assert(std::size(timeHintPattern) - 1 == 128);

const QRegularExpression& timeHint()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QString::fromUtf16(timeHintPattern),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

// White space as a regular expression's \s sees it: tab, line feed, form feed,
// carriage return and every Unicode separator.
bool isPatternSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || u == u' ')
        return true;
    if (u < 0x80)
        return false;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool isEdgePunctuation(QChar c)
{
    static constexpr std::u16string_view set = u" ,;-\u2013\u2014";
    return set.find(c.unicode()) != std::u16string_view::npos;
}

// A connector word left at the end of a title ("Pay rent by"), lower-case.
bool isConnector(QStringView word)
{
    static constexpr std::array<std::u16string_view, 6> connectors{ u"at", u"on", u"by", u"due", u"for", u"in" };
    for (const auto connector : connectors) {
        if (word.size() != qsizetype(connector.size()))
            continue;
        bool same = true;
        for (qsizetype i = 0; i < word.size() && same; ++i) {
            char16_t c = word[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            same = c == connector[std::size_t(i)];
        }
        if (same)
            return true;
    }
    return false;
}

struct Range {
    qsizetype start;
    qsizetype length;
};

} // namespace

namespace TaskParser {

ParsedTask parse(const QString& text, const Calendar& calendar)
{
    return parse(text, calendar, Clock::system().now());
}

ParsedTask parse(const QString& text, const Calendar& calendar, Date now)
{
    ParsedTask result;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        result.title = trimmed;
        return result;
    }

    // The first date phrase that resolves sets the due date; every link is kept.
    // The recogniser's matches are disjoint and ascending, so the ranges to cut are too.
    std::vector<Range> cuts;
    for (const RecognizedMatch& match : DateRecognizer::shared().matches(trimmed, calendar, now)) {
        if (match.kind == RecognizedMatch::Kind::date) {
            if (result.due || !match.date)
                continue;
            const QStringView phrase = QStringView(trimmed).mid(match.start, match.length);
            result.hasTime = timeHint().match(phrase).hasMatch();
            result.due = result.hasTime ? *match.date : calendar.startOfDay(*match.date);
            cuts.push_back({ match.start, match.length });
        } else if (match.url) {
            result.links.push_back(*match.url);
            cuts.push_back({ match.start, match.length });
        }
    }

    // Each cut becomes a space; runs of white space become one space, and the
    // spaces at both ends go.
    QString title;
    title.reserve(trimmed.size());
    bool pendingSpace = false;
    auto nextCut = cuts.cbegin();
    for (qsizetype i = 0; i < trimmed.size();) {
        if (nextCut != cuts.cend() && nextCut->start == i) {
            pendingSpace = true;
            i += nextCut->length;
            ++nextCut;
            continue;
        }
        const QChar c = trimmed[i++];
        if (isPatternSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !title.isEmpty())
            title.append(u' ');
        pendingSpace = false;
        title.append(c);
    }

    // One connector word after a space at the very end goes: "Submit report by".
    const qsizetype lastSpace = title.lastIndexOf(u' ');
    if (lastSpace >= 0 && isConnector(QStringView(title).mid(lastSpace + 1)))
        title.truncate(lastSpace);

    // Then edge punctuation: "Pay rent —".
    qsizetype begin = 0;
    qsizetype end = title.size();
    while (begin < end && isEdgePunctuation(title[begin]))
        ++begin;
    while (end > begin && isEdgePunctuation(title[end - 1]))
        --end;
    title = title.mid(begin, end - begin);

    if (!title.isEmpty()) {
        result.title = title;
    } else if (!result.links.empty()) {
        const QString host = result.links.front().host();
        result.title = host.isEmpty() ? trimmed : host;
    } else {
        result.title = trimmed;
    }
    return result;
}

} // namespace TaskParser

} // namespace halvex
