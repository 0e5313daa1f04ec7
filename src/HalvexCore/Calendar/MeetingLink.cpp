#include "HalvexCore/Calendar/MeetingLink.h"

#include <array>

namespace halvex::MeetingLink {

namespace {

constexpr std::array<QStringView, 9> meetingDomains{
    u"zoom.us", // Zoom
    u"meet.google.com", // Google Meet
    u"teams.microsoft.com", // Microsoft Teams, work accounts
    u"teams.live.com", // Microsoft Teams, personal accounts
    u"webex.com", // Webex
    u"whereby.com", // Whereby
    u"around.co", // Around
    u"meet.jit.si", // Jitsi Meet
    u"chime.aws", // Amazon Chime
};

constexpr QStringView scheme = u"https://";

bool endsLink(QChar c)
{
    return c.isSpace() || c == u'<' || c == u'>' || c == u'"';
}

// The host part of a link that starts with the scheme: the authority up to the
// first "/", "?", "#" or backslash, after its last "@", before a port.
QStringView hostOf(QStringView link)
{
    QStringView authority = link.mid(scheme.size());
    for (qsizetype i = 0; i < authority.size(); ++i) {
        const QChar c = authority[i];
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\') {
            authority = authority.first(i);
            break;
        }
    }
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0 && !authority.contains(u']'))
        authority = authority.first(colon);
    return authority;
}

} // namespace

std::span<const QStringView> domains()
{
    return meetingDomains;
}

bool isMeetingHost(QStringView host)
{
    if (host.endsWith(u'.'))
        host.chop(1);
    for (const QStringView domain : meetingDomains) {
        if (host.compare(domain, Qt::CaseInsensitive) == 0)
            return true;
        if (host.size() > domain.size() && host.endsWith(domain, Qt::CaseInsensitive)
            && host[host.size() - domain.size() - 1] == u'.')
            return true;
    }
    return false;
}

std::optional<Match> firstMatch(QStringView text)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(scheme, from, Qt::CaseInsensitive);
        if (start < 0)
            return std::nullopt;
        qsizetype end = start + scheme.size();
        while (end < text.size() && !endsLink(text[end]))
            ++end;
        const QStringView link = text.sliced(start, end - start);
        if (isMeetingHost(hostOf(link)))
            return Match{ start, end - start };
        // A link may hold another one further on (in its path or query).
        from = start + 1;
    }
}

std::optional<QUrl> find(
    const std::optional<QString>& url, const std::optional<QString>& location, const std::optional<QString>& notes)
{
    for (const std::optional<QString>* candidate : { &url, &location, &notes }) {
        if (!*candidate)
            continue;
        const QString& text = **candidate;
        const std::optional<Match> match = firstMatch(text);
        if (!match)
            continue;
        const QUrl link(text.mid(match->position, match->length), QUrl::StrictMode);
        // The parsed host must be the one that made the text count.
        if (!link.isValid() || !isMeetingHost(link.host()))
            return std::nullopt;
        return link;
    }
    return std::nullopt;
}

} // namespace halvex::MeetingLink
