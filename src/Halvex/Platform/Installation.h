#pragma once

namespace halvex::Installation {

// True when this process runs the installed program (from the install
// prefix's bin folder), not a build from a source tree.
bool isInstalled();

} // namespace halvex::Installation
