#pragma once

#include "HalvexCore/Foundation/Date.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace halvex::ScreenshotScan {

// The newest files a scan keeps.
inline constexpr std::size_t maxClips = 24;
// How far back a scan looks: files created at or before now minus this are left out.
inline constexpr std::chrono::seconds window{ 259'200 };
// A new file peeks only while it is younger than this.
inline constexpr std::chrono::seconds peekAge{ 30 };

// The accepted extensions, lower case: png, jpg, jpeg, heic, tiff, gif, mov, mp4, m4v.
const QStringList& extensions();
// The accepted name prefixes, compared case-sensitively, in the order they are tried.
const QStringList& prefixes();

// The lower-cased extension of a file name: what follows its last dot, empty without one.
QString lowerExtension(QStringView fileName);
// A recording (mov, mp4, m4v, any case) rather than an image.
bool isRecording(QStringView fileName);
// A visible file whose extension and prefix are accepted.
bool isCandidate(QStringView fileName);

// One entry of the folder listing: the file's name, its full path, and its
// creation date when it could be read.
struct Entry {
    QString name;
    QString path;
    std::optional<Date> created;
};

struct Found {
    QString path;
    Date date;

    friend bool operator==(const Found&, const Found&) = default;
};

// The clips of a listing at `now`: every candidate whose creation date is known
// and strictly later than now minus `window`, newest first (equal dates keep
// the listing's order), at most `maxClips`.
std::vector<Found> select(const std::vector<Entry>& listing, Date now);

// Which of `found` (newest first) peeks after a scan: the newest one whose path
// was not in the previous list, when it is younger than `peekAge`; none otherwise.
std::optional<std::size_t> peekIndex(const std::vector<Found>& found, const QSet<QString>& previousPaths, Date now);

// The screenshot folder: the `screenshotFolder` preference when it is set (a
// leading "~" stands for `home`), else "Screenshots" inside `pictures` when that
// folder exists, else `pictures` itself.
QString folder(const std::optional<QString>& preference, const QString& home, const QString& pictures,
    bool picturesScreenshotsExists);

} // namespace halvex::ScreenshotScan
