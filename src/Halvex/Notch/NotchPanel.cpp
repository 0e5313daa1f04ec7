/*
 * Reads the stored hover preference and takes a missing value as switched on.
 */
#include "Halvex/Notch/NotchPanel.h"

#include "HalvexCore/Foundation/Preferences.h"

namespace halvex {

bool NotchPanel::hoverToExpand(const Preferences& preferences)
{
    return preferences.boolValue(QStringLiteral("hoverToExpand")).value_or(true);
}

} // namespace halvex
