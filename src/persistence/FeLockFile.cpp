#include "FeLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FeException.h"
#include "FeLog.h"

std::string TLLockFileForPath(const std::string& databasePath) { return fe::format("%s.lock", databasePath.c_str()); }

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

FeLockFile::FeLockFile(std::string lockPath) : m_lockPath(std::move(lockPath))
{
    if (create()) fe::logInfo(fe::format("locking path %s", m_lockPath.c_str()));
}

FeLockFile::~FeLockFile()
{
    unlock();
    closeDescriptor();
}

bool FeLockFile::create()
{
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    closeDescriptor();
    m_fd = fd;
    // Between creating and locking, another process may have broken the still unlocked entry: the
    // lock counts only if the entry at the path is the file we locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !lockHeld()) {
        closeDescriptor();
        return false;
    }
    return true;
}

void FeLockFile::closeDescriptor()
{
    if (m_fd >= 0) ::close(m_fd);  // also lets go of the flock
    m_fd = -1;
}

bool FeLockFile::lockHeld() const
{
    if (m_fd < 0) return false;
    struct stat mine {};
    struct stat there {};
    if (::fstat(m_fd, &mine) != 0 || ::lstat(m_lockPath.c_str(), &there) != 0) return false;
    return sameFile(mine, there);
}

bool FeLockFile::tryLock()
{
    if (lockHeld()) return true;
    if (!create()) return false;
    fe::logInfo(fe::format("locking path %s", m_lockPath.c_str()));
    return true;
}

void FeLockFile::unlock()
{
    if (!lockHeld()) return;
    fe::logInfo(fe::format("unlocking path %s", m_lockPath.c_str()));
    // Removed while still locked, so no other process can take the old entry for a live lock.
    ::unlink(m_lockPath.c_str());
    closeDescriptor();
}

void FeLockFile::breakLock()
{
    int fd = ::open(m_lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            fe::logWarning(fe::format("cannot break lock %s: %s", m_lockPath.c_str(), std::strerror(errno)));
        return;
    }
    // A live holder keeps its flock, so it survives; only an entry nobody holds goes. The entry is
    // removed under our own flock, and only if it is still the file we locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat locked {};
        struct stat there {};
        if (::fstat(fd, &locked) == 0 && ::lstat(m_lockPath.c_str(), &there) == 0 && sameFile(locked, there))
            ::unlink(m_lockPath.c_str());
    }
    ::close(fd);
}

std::optional<fe::Date> FeLockFile::lockDate() const
{
    struct stat st {};
    if (::lstat(m_lockPath.c_str(), &st) != 0) return std::nullopt;
    return fe::Date::fromUnix(static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9);
}
