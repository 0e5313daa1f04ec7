#pragma once

#include "HalvexCore/Foundation/Date.h"

#include <QUrl>

namespace halvex {

// A recent screenshot or screen recording: its file (also its identity) and the
// file's creation date.
struct Clip {
    QUrl url;
    Date date;

    friend bool operator==(const Clip&, const Clip&) = default;
};

} // namespace halvex
