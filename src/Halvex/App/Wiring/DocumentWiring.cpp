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
// start when the data or the preferences cannot be used at all. A data file
// changed from outside and moved aside is told the same way, and its mark
// stays for the rest of the run.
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
    QObject::connect(store, &AppStore::outsideVersionSetAside, &startup.owner, [vm, activity] {
        vm->showToast(QStringLiteral("Your data file was changed outside Orvane. That version was kept aside."));
        activity->announce();
    });
    activity->announce();
}

} // namespace halvex
