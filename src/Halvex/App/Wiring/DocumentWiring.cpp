#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"

namespace halvex {

// The document: when saving starts to fail, the notch tells the user once
// (the store keeps trying and says why in its lastError).
void wireDocument(Startup& startup)
{
    NotchViewModel* vm = &startup.vm;
    QObject::connect(&startup.services.store(), &AppStore::saveFailed, &startup.owner,
        [vm] { vm->showToast(QStringLiteral("Couldn’t save your changes. Orvane keeps trying.")); });
}

} // namespace halvex
