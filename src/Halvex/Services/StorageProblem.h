#pragma once

#include <QString>

#include <optional>

namespace halvex {

class AppStore;
class Preferences;

// Why what the user changes does not reach the disk now: the document's save
// problem, then the preferences' (a line each); none while both are written.
// The collapsed notch's mark, the Settings line and the MCP tools say it.
std::optional<QString> storageProblem(const AppStore& store, const Preferences& preferences);

} // namespace halvex
