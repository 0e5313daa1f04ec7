#pragma once

#include "Halvex/Platform/Desktop/FileManager.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace halvex {

// Remembers what it was asked to show, and what to run when nothing could show it.
class FakeFileManager final : public FileManager {
public:
    void reveal(const std::filesystem::path& item, std::function<void()> nothingShowsIt) override
    {
        revealed.push_back(item);
        unshown.push_back(std::move(nothingShowsIt));
    }
    std::vector<std::filesystem::path> revealed;
    std::vector<std::function<void()>> unshown;
};

} // namespace halvex
