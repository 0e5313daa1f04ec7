#pragma once

// The document's coding as it was before the in-place reader and the
// one-buffer writer, which tests and the document fuzz target compare with.

#include "HalvexCore/Model/AppData.h"

#include <optional>
#include <string>
#include <string_view>

namespace halvex::reference {

std::optional<AppData> decodeDocument(std::string_view text);
std::optional<std::string> encodeDocument(const AppData& data);

} // namespace halvex::reference
