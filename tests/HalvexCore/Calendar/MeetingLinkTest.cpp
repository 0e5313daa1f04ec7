/*
 * Runs MeetingLink::find over tables of url, location and notes texts and compares the link that
 * comes back, as text, with the expected one. One parameterised test body serves three tables: the
 * known services, the choice between candidate texts, and the check of the host. A null pointer in
 * a row means a missing field on the input side and no link on the output side. Two plain tests at
 * the end call the host check and firstMatch directly.
 */
#include "HalvexCore/Calendar/MeetingLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace halvex;

namespace {

struct Case {
    const char* name;
    const char* url; // null: the field is missing
    const char* location;
    const char* notes;
    const char* link; // null: no link
};

// GoogleTest finds this overload through the namespace of Case and prints the row's name in a
// failure instead of the struct's bytes, so it has to stay beside Case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::optional<QString> field(const char* text)
{
    // QString::fromUtf8 turns a null pointer into an empty string, so without this check a missing
    // field would arrive as one that is present but empty.
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

class MeetingLinkTable : public testing::TestWithParam<Case> { };

TEST_P(MeetingLinkTable, FindsTheLink)
{
    const Case& c = GetParam();
    const std::optional<QUrl> link = MeetingLink::find(field(c.url), field(c.location), field(c.notes));
    const std::string found = link ? link->toString().toStdString() : std::string("none");
    EXPECT_EQ(found, c.link ? c.link : "none");
}

// The ten rows cover nine domains, zoom.us twice because of its subdomain. That matches the count
// of domains() checked below, so a new domain needs a row here and a new number there.
INSTANTIATE_TEST_SUITE_P(Services, MeetingLinkTable,
    testing::Values(
        Case{ "zoom", nullptr, nullptr, "Join https://zoom.us/j/123?pwd=x now", "https://zoom.us/j/123?pwd=x" },
        Case{ "zoomSubdomain", nullptr, "https://us02web.zoom.us/j/9", nullptr, "https://us02web.zoom.us/j/9" },
        Case{
            "meet", nullptr, "https://meet.google.com/abc-defg-hij", nullptr, "https://meet.google.com/abc-defg-hij" },
        Case{ "teamsWork", nullptr, nullptr, "https://teams.microsoft.com/l/meetup-join/19%3ameeting",
            "https://teams.microsoft.com/l/meetup-join/19%3Ameeting" },
        Case{ "teamsPersonal", nullptr, nullptr, "https://teams.live.com/meet/123", "https://teams.live.com/meet/123" },
        Case{ "webex", nullptr, nullptr, "https://acme.webex.com/meet/jo", "https://acme.webex.com/meet/jo" },
        Case{ "whereby", nullptr, nullptr, "https://whereby.com/room", "https://whereby.com/room" },
        Case{ "around", nullptr, nullptr, "https://around.co/r/abc", "https://around.co/r/abc" },
        Case{ "jitsi", nullptr, nullptr, "https://meet.jit.si/Standup", "https://meet.jit.si/Standup" },
        Case{ "chime", nullptr, nullptr, "https://app.chime.aws/meetings/1", "https://app.chime.aws/meetings/1" }));

// Texts are tried in the order url, location, notes, and a text without a meeting link passes the
// turn on: the agenda url is skipped and the location decides. A match ends at white space, a
// quote or an angle bracket, but a closing parenthesis and a dot still belong to it.
INSTANTIATE_TEST_SUITE_P(Candidates, MeetingLinkTable,
    testing::Values(Case{ "none", nullptr, nullptr, nullptr, nullptr },
        Case{ "urlElsewhereLocationHasLink", "https://example.com/agenda", "https://zoom.us/j/1", nullptr,
            "https://zoom.us/j/1" },
        Case{ "urlWins", "https://meet.google.com/aaa", "https://zoom.us/j/1", nullptr, "https://meet.google.com/aaa" },
        Case{ "locationWinsOverNotes", nullptr, "Room 4, https://zoom.us/j/1", "https://meet.google.com/bbb",
            "https://zoom.us/j/1" },
        // The first candidate with a link decides, even when its text is no valid URL.
        Case{ "invalidFirstMatchStops", nullptr, "https://zoom.us/j/1%zz", "https://meet.google.com/bbb", nullptr },
        Case{ "capitalScheme", nullptr, "HTTPS://ZOOM.US/j/1", nullptr, "https://zoom.us/j/1" },
        Case{ "plainHttpNever", nullptr, "http://zoom.us/j/1", nullptr, nullptr },
        Case{ "keepsClosingParenAndDot", nullptr, nullptr, "(see https://zoom.us/j/1).", "https://zoom.us/j/1)." },
        Case{ "endsAtQuote", nullptr, nullptr, "<a href=\"https://whereby.com/x\">join</a>", "https://whereby.com/x" },
        Case{ "endsAtAngle", nullptr, nullptr, "<https://whereby.com/x>", "https://whereby.com/x" },
        Case{ "secondLinkInText", nullptr, nullptr, "https://example.com/doc and https://zoom.us/j/2",
            "https://zoom.us/j/2" }));

// A link counts only for its own host: a service's domain in the path, the query,
// the user part or inside a longer host name is not a meeting link.
INSTANTIATE_TEST_SUITE_P(HostMustBeTheService, MeetingLinkTable,
    testing::Values(Case{ "domainInPath", nullptr, "https://evil.example/zoom.us", nullptr, nullptr },
        Case{ "domainInQuery", nullptr, "https://evil.example/?u=meet.google.com", nullptr, nullptr },
        Case{ "domainAsPrefixOfHost", nullptr, "https://zoom.us.evil.example/j/1", nullptr, nullptr },
        Case{ "domainAsSuffixWithoutDot", nullptr, "https://evilzoom.us/j/1", nullptr, nullptr },
        Case{ "domainInUserPart", nullptr, "https://zoom.us@evil.example/j/1", nullptr, nullptr },
        Case{ "longerTopLevel", nullptr, "https://around.com/r", nullptr, nullptr },
        Case{ "withPort", nullptr, "https://zoom.us:443/j/1", nullptr, "https://zoom.us:443/j/1" },
        Case{ "backslashTrick", nullptr, "https://zoom.us\\@evil.example/", nullptr, nullptr },
        Case{ "badLinkThenGoodLinkInNotes", nullptr, "https://evil.example/zoom.us", "https://zoom.us/j/5",
            "https://zoom.us/j/5" }));

TEST(MeetingLink, HostsAreTheDomainsOrTheirSubdomains)
{
    EXPECT_TRUE(MeetingLink::isMeetingHost(u"ZOOM.US"));
    EXPECT_TRUE(MeetingLink::isMeetingHost(u"a.b.zoom.us"));
    // One trailing dot, the root of a fully qualified name, does not change the host.
    EXPECT_TRUE(MeetingLink::isMeetingHost(u"zoom.us."));
    // The host has to end with a whole domain; being the end of one, as "us" is of zoom.us, is not
    // enough.
    EXPECT_FALSE(MeetingLink::isMeetingHost(u"us"));
    EXPECT_FALSE(MeetingLink::isMeetingHost(u".zoom.us.com"));
    EXPECT_FALSE(MeetingLink::isMeetingHost(u""));
    EXPECT_EQ(MeetingLink::domains().size(), 9u);
}

TEST(MeetingLink, MatchCountsUtf16Units)
{
    const QString text = QStringLiteral("\U0001F600 https://zoom.us/j/1 x");
    const std::optional<MeetingLink::Match> match = MeetingLink::firstMatch(text);
    ASSERT_TRUE(match);
    // The emoji lies outside the basic plane and takes two UTF-16 units, the space a third, so the
    // link starts at 3. Counting code points would give 2, counting UTF-8 bytes 5.
    EXPECT_EQ(match->position, 3);
    EXPECT_EQ(match->length, 19);
}

} // namespace
