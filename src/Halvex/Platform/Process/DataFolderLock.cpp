#include "Halvex/Platform/Process/DataFolderLock.h"

#include "HalvexCore/Foundation/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace halvex {

DataFolderLock::DataFolderLock(std::filesystem::path folder) : m_folder(std::move(folder))
{
    take();
}

void DataFolderLock::take()
{
    m_status = Status::failed;
    m_error = 0;
    if (const int error = FileIO::makePrivateFolder(m_folder)) {
        m_error = error;
        return;
    }
    // Never through a link, and never anything but a regular file: opening a
    // named pipe or a device there must neither block nor have effects.
    m_fd = ::open(
        (m_folder / fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, FileIO::privateFileMode);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    struct stat info { };
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_status = Status::taken;
        return;
    }
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (error == EWOULDBLOCK)
        m_status = Status::heldElsewhere;
    else
        m_error = error;
}

DataFolderLock::Status DataFolderLock::keep()
{
    if (m_status == Status::heldElsewhere)
        return m_status;
    if (m_status == Status::taken) {
        struct stat held { };
        struct stat there { };
        if (::fstat(m_fd, &held) == 0 && ::lstat((m_folder / fileName).c_str(), &there) == 0
            && held.st_dev == there.st_dev && held.st_ino == there.st_ino)
            return m_status;
    }
    // The lock held is on a file no longer there: it guards nothing now.
    const int old = std::exchange(m_fd, -1);
    take();
    if (m_status == Status::failed)
        m_fd = old; // tried again at the next keep()
    else if (old >= 0)
        ::close(old);
    return m_status;
}

DataFolderLock::~DataFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace halvex
