#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

namespace halvex {

// A release announced by the update feed (GET <base>/v1/app/latest).
struct AppRelease {
    QString version; // never empty: dotted numbers such as 1.4.2
    QUrl downloadURL; // the page or file to open; its scheme begins with "http"
    QString notes; // empty when the feed gives none

    // Reads the feed's JSON body: an object with a non-empty string "version",
    // a string "download_url" whose scheme begins with "http" (case-sensitive)
    // and an optional string "notes". Anything else gives none.
    static std::optional<AppRelease> parse(std::string_view body);

    // True when this release's version is strictly newer than `other`. Versions
    // compare piece by piece at the dots (empty pieces dropped); a piece that is
    // not a whole decimal number counts as 0, and so does a missing one.
    bool isNewer(const QString& other) const;

    friend bool operator==(const AppRelease&, const AppRelease&) = default;
};

} // namespace halvex
