/*
 * Joins up to three messages into one text, the store's before the preferences', and keeps nothing
 * between calls.
 */
#include "Halvex/Services/StorageProblem.h"

#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QStringList>

namespace halvex {

std::optional<QString> storageProblem(const AppStore& store, const Preferences& preferences)
{
    QStringList lines;
    if (const std::optional<QString> problem = store.saveProblem())
        lines << *problem;
    if (const std::optional<QString> notice = store.outsideVersionNotice())
        lines << *notice;
    if (!preferences.lastError().isEmpty())
        lines << preferences.lastError();
    // With nothing to report the result is none, so callers need only test the optional.
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

} // namespace halvex
