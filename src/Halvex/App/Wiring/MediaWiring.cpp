#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"

namespace halvex {

// Media control: the collapsed notch shows what plays and its cover, and every
// expansion asks the players for their state afresh.
void wireMedia(Startup& startup)
{
    MediaService* media = &startup.services.media();
    LiveActivity* activity = &startup.activity;
    activity->media = [media] { return MediaActivity{ media->isPlaying(), media->isLive(), media->artwork() }; };
    QObject::connect(media, &MediaService::changed, &startup.owner, [activity] { activity->announce(); });
    startup.onExpand.push_back([media] { media->refreshAll(); });
    activity->announce();
}

} // namespace halvex
