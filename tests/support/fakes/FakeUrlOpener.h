#pragma once

#include "Halvex/Platform/Desktop/UrlOpener.h"

#include <QUrl>

#include <vector>

namespace halvex {

// Records what it was asked to open; for tests.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

} // namespace halvex
