#pragma once

#include <optional>
#include <string>

#include "FeDate.h"

// The lock path of a database: its path followed by ".lock".
std::string TLLockFileForPath(const std::string& databasePath);

// An advisory lock between processes on a database, held while the database is open. The lock is
// an entry at the lock path, created exclusively (mode 0600), together with an flock(2) on it that
// this object keeps for its whole life; so a holder that dies leaves an entry nobody holds, and a
// live holder can always be told apart from such a stale entry.
//
// lockHeld answers whether this object holds the flock on the file now at the path. Making the
// object takes the lock when nothing exists at the path; tryLock takes it only by creating the
// entry (a stale entry stays in the way until breakLock); breakLock removes the entry only when no
// live process holds it; unlock (and destruction, when held) removes the entry and lets go.
// Taking and releasing are logged as "locking path %s" and "unlocking path %s". Nothing raises.
// One thread per object.
class FeLockFile {
public:
    explicit FeLockFile(std::string lockPath);
    ~FeLockFile();
    FeLockFile(const FeLockFile&) = delete;
    FeLockFile& operator=(const FeLockFile&) = delete;

    bool lockHeld() const;
    // True when this object holds the lock afterwards.
    bool tryLock();
    void unlock();
    void breakLock();
    // The modification date of the entry at the path; empty when there is none.
    std::optional<fe::Date> lockDate() const;

    const std::string& lockPath() const { return m_lockPath; }

private:
    bool create();
    void closeDescriptor();

    std::string m_lockPath;
    int m_fd = -1;
};
