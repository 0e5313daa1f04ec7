#pragma once

#include "Halvex/Platform/FileManager.h"

#include <filesystem>
#include <vector>

namespace halvex {

// Remembers what it was asked to show.
class FakeFileManager final : public FileManager {
public:
    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
    std::vector<std::filesystem::path> revealed;
};

} // namespace halvex
