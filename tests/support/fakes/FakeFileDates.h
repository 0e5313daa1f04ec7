#pragma once

#include "Halvex/Platform/Files/FileDates.h"

#include <QHash>

namespace halvex {

// Dates set by the test, by path; a path without one has no readable date.
class FakeFileDates final : public FileDates {
public:
    std::optional<Date> created(const QString& path) const override
    {
        const auto it = dates.constFind(path);
        return it == dates.constEnd() ? std::nullopt : std::optional<Date>(*it);
    }
    QHash<QString, Date> dates;
};

} // namespace halvex
