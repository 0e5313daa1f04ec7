#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <span>

namespace halvex::MeetingLink {

// The meeting hosts of the video services recognised, one per service: Zoom,
// Google Meet, Microsoft Teams (work and personal), Webex, Whereby, Around,
// Jitsi Meet and Amazon Chime.
std::span<const QStringView> domains();

// The host is one of the services' domains or a subdomain of one (any case; one
// trailing dot allowed).
bool isMeetingHost(QStringView host);

// The video-meeting link of an event. The candidates are tried in this order:
// the event's URL, its location, its notes (a missing one is skipped). In each,
// a link is "https://" (any case) and every following character up to the first
// white space, "<", ">" or double quote; it counts when its own host is a
// meeting host, wherever else a service's domain appears in it. At the first
// candidate holding such a link the link is the answer, or none when its text
// is not a valid URL; later candidates are not tried then.
std::optional<QUrl> find(
    const std::optional<QString>& url, const std::optional<QString>& location, const std::optional<QString>& notes);

// The first counting link of one text (whether or not it is a valid URL), by its
// position and length; none when the text holds none.
struct Match {
    qsizetype position = 0;
    qsizetype length = 0;
};
std::optional<Match> firstMatch(QStringView text);

} // namespace halvex::MeetingLink
