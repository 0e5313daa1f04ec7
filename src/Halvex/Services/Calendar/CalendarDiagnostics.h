#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace halvex {

class EventStore;
class Preferences;

// The calendar report of the support mode: whether the program may read the
// user's calendars and, when it may, which accounts and event calendars the
// calendar store offers and how many occurrences each holds in the two-week
// window. It never asks for access. The report replaces the file at `path` as a
// whole (a file that cannot be written is left alone); `done` runs in any case,
// at the latest after `timeout`, when the report says the store did not answer,
// with why the file could not be written, if it could not.
namespace CalendarDiagnostics {

using Done = std::function<void(std::optional<QString> writeError)>;

void write(const QString& path, EventStore& store, const Preferences& preferences, Date now, const Calendar& calendar,
    Done done, std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace CalendarDiagnostics

} // namespace halvex
