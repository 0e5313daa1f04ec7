#pragma once

#include "HalvexCore/Foundation/Date.h"

#include <QString>

#include <memory>
#include <optional>

struct statx;

namespace halvex {

// When files came into being. Main thread only.
class FileDates {
public:
    virtual ~FileDates() = default;
    // The file's creation date; none when its attributes cannot be read.
    virtual std::optional<Date> created(const QString& path) const = 0;

    // The birth time through statx(2), else the modification time where the
    // file system keeps no birth time.
    static std::unique_ptr<FileDates> system();
};

// The date a statx(2) result gives: its birth time when the mask says it has
// one, else its modification time, else none.
std::optional<Date> creationDateOf(const struct statx& attributes);

} // namespace halvex
