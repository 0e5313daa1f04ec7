#pragma once

#include "HalvexCore/Foundation/Clock.h"

namespace halvex {

class ClipboardHistory;
class ClipsService;
class FileManager;
class Preferences;
class Thumbnails;
class UrlOpener;
struct ViewContext;

// What the Clips tab and the screenshot peek work with. Cheap to copy: views
// keep their own copy.
struct ClipsViewContext {
    ClipsService& clips;
    ClipboardHistory& clipboard;
    Thumbnails& thumbnails;
    // Opens files with their default application.
    UrlOpener& urls;
    // Shows a file selected in the file manager ("Show in Files").
    FileManager& files;
    // Holds "clipsEnabled" and "clipsSection".
    Preferences& preferences;
    const Clock& clock;

    // The container's services and platform pieces, the panel's clock and opener.
    static ClipsViewContext from(const ViewContext& context);
};

} // namespace halvex
