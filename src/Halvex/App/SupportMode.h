#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <optional>

namespace halvex {

// The support modes that do one job and quit without showing anything. The
// first variable present selects its mode, whatever its value (even empty).
enum class SupportMode {
    calendarReport, // HALVEX_CALENDAR_DIAG: path of the calendar report
    notificationReport, // HALVEX_NOTIFY_DIAG: path of the notification report
    snapshots, // HALVEX_SNAPSHOT_DIR: folder for PNG snapshots
};

struct SupportModeChoice {
    SupportMode mode;
    QString path; // the variable's value, taken as a path without checks

    friend bool operator==(const SupportModeChoice&, const SupportModeChoice&) = default;
};

std::optional<SupportModeChoice> chooseSupportMode(const QProcessEnvironment& environment);

// Moves the data folder of earlier versions (`legacy`) to `current` when only
// the old one exists. Errors are ignored.
void migrateLegacyDataFolder(const std::filesystem::path& legacy, const std::filesystem::path& current);
// The same for the user's real folders.
void migrateLegacyDataFolder();

} // namespace halvex
