#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <memory>

namespace halvex {

// The preferences: when opening them had to set a damaged file aside, every
// setting and consent is back at its default. The notch says so once, at the
// first expansion (a toast is seen only in the open panel), and Settings
// names the set-aside file until the user dismisses it there.
void wirePreferences(Startup& startup)
{
    const std::optional<std::filesystem::path>& aside = startup.preferences.setAsideFile();
    if (!aside)
        return;
    startup.preferences.setString(Preferences::setAsideNoticeKey, QString::fromStdString(aside->string()));
    NotchViewModel* vm = &startup.vm;
    auto told = std::make_shared<bool>(false);
    startup.onExpand.push_back([vm, told] {
        if (*told)
            return;
        *told = true;
        vm->showToast(QStringLiteral("Your settings couldn’t be read and were reset. See Settings."));
    });
}

} // namespace halvex
