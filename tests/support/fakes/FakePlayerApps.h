/*
 * Looks players up in the map a test fills: a source absent from it has no application, and
 * opening it is ignored.
 */
#pragma once

#include "Halvex/Platform/Media/PlayerApps.h"

#include <map>
#include <vector>

namespace halvex {

// Answers what the test set and records what was opened.
class FakePlayerApps final : public PlayerApps {
public:
    std::optional<QString> application(MediaSource source) const override
    {
        const auto it = installed.find(source);
        // An installed source with an empty name still counts as installed.
        return it == installed.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    void open(MediaSource source) override
    {
        if (installed.contains(source))
            opened.push_back(source);
    }

    std::map<MediaSource, QString> installed;
    std::vector<MediaSource> opened;
};

} // namespace halvex
