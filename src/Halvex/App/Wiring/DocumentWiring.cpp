#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/StorageProblem.h"
#include "HalvexCore/Foundation/Preferences.h"

namespace halvex {

// The document: when saving starts to fail, the notch tells the user once
// (the store keeps trying and says why in its lastError), and the collapsed
// notch keeps a mark for as long as changes do not reach the disk, from the
// start when the data or the preferences cannot be used at all.
void wireDocument(Startup& startup)
{
    NotchViewModel* vm = &startup.vm;
    AppStore* store = &startup.services.store();
    QObject::connect(store, &AppStore::saveFailed, &startup.owner,
        [vm] { vm->showToast(QStringLiteral("Couldn’t save your changes. Orvane keeps trying.")); });
    Preferences* preferences = &startup.preferences;
    startup.activity.storageProblem = [store, preferences] { return storageProblem(*store, *preferences); };
    LiveActivity* activity = &startup.activity;
    QObject::connect(store, &AppStore::lastErrorChanged, &startup.owner, [activity] { activity->announce(); });
    activity->announce();
}

} // namespace halvex
