#pragma once

#include <filesystem>

namespace halvex {

class UrlOpener;

// Shows files in the desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Opens a file-manager window on the item's folder with the item selected.
    virtual void reveal(const std::filesystem::path& item) = 0;

    // org.freedesktop.FileManager1.ShowItems on the session bus; where no file
    // manager answers, the item's folder is opened instead.
    static FileManager& desktop();
};

} // namespace halvex
