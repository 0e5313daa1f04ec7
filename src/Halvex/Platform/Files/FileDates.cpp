/*
 * Reads a file's timestamps with statx and turns the best one into a Date. The system reader makes
 * the call, and creationDateOf() picks the field from the result alone.
 */
#include "Halvex/Platform/Files/FileDates.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

namespace halvex {

namespace {

Date fromTimestamp(const struct statx_timestamp& time)
{
    // The cast drops what is below a millisecond: 1 s and 2,999,999 ns give 1002 ms.
    return Date(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

class StatxFileDates final : public FileDates {
public:
    std::optional<Date> created(const QString& path) const override
    {
        struct statx attributes { };
        if (::statx(
                AT_FDCWD, QFile::encodeName(path).constData(), AT_NO_AUTOMOUNT, STATX_BTIME | STATX_MTIME, &attributes)
            != 0)
            return std::nullopt;
        return creationDateOf(attributes);
    }
};

} // namespace

std::optional<Date> creationDateOf(const struct statx& attributes)
{
    // statx can succeed without filling every requested field, so the mask decides, not the return
    // value.
    if (attributes.stx_mask & STATX_BTIME)
        return fromTimestamp(attributes.stx_btime);
    if (attributes.stx_mask & STATX_MTIME)
        return fromTimestamp(attributes.stx_mtime);
    return std::nullopt;
}

std::unique_ptr<FileDates> FileDates::system()
{
    return std::make_unique<StatxFileDates>();
}

} // namespace halvex
