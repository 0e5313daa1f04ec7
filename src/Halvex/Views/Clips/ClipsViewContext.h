#pragma once

#include "HalvexCore/Foundation/Clock.h"

namespace halvex {

class CameraMirror;
class ClipboardHistory;
class ClipsService;
class FileManager;
class NotchViewModel;
class Preferences;
class Thumbnails;
class UrlOpener;

// What the Clips and Mirror tabs and the screenshot peek work with.
struct ClipsViewContext {
    ClipsService& clips;
    ClipboardHistory& clipboard;
    Thumbnails& thumbnails;
    // Opens files with their default application.
    UrlOpener& urls;
    // Shows a file selected in the file manager ("Show in Files").
    FileManager& files;
    // Holds "clipsSection".
    Preferences& preferences;
    const Clock& clock;
};

} // namespace halvex
