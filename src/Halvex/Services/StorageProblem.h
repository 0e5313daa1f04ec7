#pragma once

#include <QString>

#include <optional>

namespace halvex {

class AppStore;
class Preferences;

// Why what the user changes does not reach the disk now: the document's save
// problem, where a version of the data file changed from outside went, then
// the preferences' problem (a line each); none while all is well. The
// collapsed notch's mark and the Settings line say it.
std::optional<QString> storageProblem(const AppStore& store, const Preferences& preferences);

} // namespace halvex
