#pragma once

#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <string>

namespace halvex::test {

// Edits the store's data.json by hand while it runs (a line added at its
// end), then lets the store save a change over it. Answers where the store
// is to have set the edited version aside.
inline std::filesystem::path saveOverAHandEdit(AppStore& store, ManualScheduler& scheduler, const Clock& clock)
{
    std::ofstream(store.filePath(), std::ios::app) << "\n";
    store.setNote(QStringLiteral("typed after the edit"), clock.now());
    scheduler.advance(AppStore::saveDelay);
    store.waitForSaves();
    scheduler.runPosted();
    return store.dataFolder() / ("data.outside-" + std::to_string(unixSeconds(clock.now())) + ".json");
}

} // namespace halvex::test
