// Fuzzes the data file's reader and writer. Whatever the reader accepts, the
// writer must write, the reader must accept that again, and writing it once
// more must give the same bytes: a document read from disk survives any
// number of saves unchanged.
#include "HalvexCore/Model/DocumentCoding.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace halvex;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<AppData> document = decodeDocument(text);
    if (!document)
        return 0;
    const std::optional<std::string> written = encodeDocument(*document);
    check(written.has_value());
    const std::optional<AppData> reread = decodeDocument(*written);
    check(reread.has_value());
    check(encodeDocument(*reread) == written);
    return 0;
}
