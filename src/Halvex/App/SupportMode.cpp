/*
 * Reads the environment to pick a support mode, and separately moves an old data folder to its
 * present place by a single rename. The two jobs share no state.
 */
#include "Halvex/App/SupportMode.h"

#include "HalvexCore/Foundation/Paths.h"

#include <system_error>

namespace halvex {

std::optional<SupportModeChoice> chooseSupportMode(const QProcessEnvironment& environment)
{
    const std::pair<const char*, SupportMode> variables[] = {
        { "HALVEX_CALENDAR_DIAG", SupportMode::calendarReport },
        { "HALVEX_NOTIFY_DIAG", SupportMode::notificationReport },
        { "HALVEX_SNAPSHOT_DIR", SupportMode::snapshots },
    };
    // Table order is the priority: with HALVEX_NOTIFY_DIAG and HALVEX_SNAPSHOT_DIR both present,
    // the notification report is chosen.
    for (const auto& [name, mode] : variables) {
        const QString key = QString::fromLatin1(name);
        if (environment.contains(key))
            return SupportModeChoice{ mode, environment.value(key) };
    }
    return std::nullopt;
}

void migrateLegacyDataFolder(const std::filesystem::path& legacy, const std::filesystem::path& current)
{
    // symlink_status does not follow links, so even a dangling link at `current` counts as
    // existing and stops the move.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(legacy, ec)))
        return;
    if (std::filesystem::exists(std::filesystem::symlink_status(current, ec)))
        return;
    std::filesystem::rename(legacy, current, ec);
}

void migrateLegacyDataFolder()
{
    migrateLegacyDataFolder(Paths::legacyDataFolder(), Paths::dataFolder());
}

} // namespace halvex
