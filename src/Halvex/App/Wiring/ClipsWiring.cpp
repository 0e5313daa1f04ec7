#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Clips/ClipsPages.h"

namespace halvex {

// Screenshots: the folder is watched from start-up once the user turned the
// Clips tab on, and each new screenshot peeks under the collapsed notch (a
// toast while the panel is open). The clipboard history follows the clipboard
// by itself while it is on.
void wireClips(Startup& startup)
{
    ClipsService& clips = startup.services.clips();
    followPeek(clips, startup.vm);
    // The peek strip makes the notch taller: the area that takes pointer
    // events follows it.
    if (NotchPanel* panel = startup.panel)
        QObject::connect(
            &startup.vm, &NotchViewModel::peekChanged, &startup.owner, [panel] { panel->updateMouseTransparency(); });
    if (clips.enabled())
        clips.startWatching();
}

} // namespace halvex
