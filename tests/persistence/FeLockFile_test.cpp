/*
 * Exercises a file-based lock: construction tries to take the entry at once, tryLock tries again,
 * breakLock clears an entry nobody holds, and unlock or destruction removes an entry this object
 * holds. The cases differ in who owns the entry beforehand: nobody, a leftover file, another
 * object in this process, or a forked child. The entry existing on disk is not what protects a
 * holder; the flock on its open descriptor is, so a leftover without one can be broken and a live
 * one cannot.
 */
#include "FeLockFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "FeLog.h"
#include "PersistenceTestSupport.h"

namespace {

// Leaves an empty file that no descriptor holds, dated back by whole seconds: the cast drops a
// fraction, so 2.9 would give 2. Access and modification times get the same value.
void makeStaleEntry(const std::string& path, double ageSeconds)
{
    std::ofstream(path).close();
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= static_cast<time_t>(ageSeconds);
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

TEST(FeLockFile, LockPathOfADatabase) { EXPECT_EQ("/home/a/data.sqlite.lock", TLLockFileForPath("/home/a/data.sqlite")); }

TEST(FeLockFile, AMissingEntryIsCreatedPrivateAndHeld)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("data.sqlite.lock");
    fe::LogCapture capture;
    {
        FeLockFile lock(path);
        EXPECT_TRUE(lock.lockHeld());
        // Asking again while holding succeeds and logs nothing more: the capture below expects a
        // single locking line.
        EXPECT_TRUE(lock.tryLock());
        struct stat st {};
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        EXPECT_EQ(0, st.st_size);
        EXPECT_EQ(0600u, st.st_mode & 0777);
        EXPECT_TRUE(lock.lockDate().has_value());
    }
    // The inner scope has ended, so the destructor has released the lock and removed the entry.
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ((std::vector<std::string>{"locking path " + path, "unlocking path " + path}), capture.lines());
}

TEST(FeLockFile, AStaleEntryNeedsBreaking)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("data.sqlite.lock");
    makeStaleEntry(path, 2.0);
    FeLockFile lock(path);
    EXPECT_FALSE(lock.lockHeld());
    EXPECT_FALSE(lock.tryLock());
    // Breaking only clears the way. The lock is taken by the tryLock that follows.
    lock.breakLock();
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.lockHeld());
}

TEST(FeLockFile, ALiveHolderInThisProcessSurvivesBreakLock)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("data.sqlite.lock");
    FeLockFile holder(path);
    ASSERT_TRUE(holder.lockHeld());
    {
        FeLockFile other(path);
        EXPECT_FALSE(other.lockHeld());
        other.breakLock();
        EXPECT_FALSE(other.tryLock());
    }
    // The other object held nothing, so its end left the entry alone.
    EXPECT_TRUE(fileExists(path));
    EXPECT_TRUE(holder.lockHeld());
}

TEST(FeLockFile, ALiveHolderInAnotherProcessSurvivesBreakLock)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("data.sqlite.lock");
    int ready[2];
    int finish[2];
    // One pipe tells the parent that the child holds the lock, the other tells the child to end.
    // Without the first, the parent could reach the path before the child had locked it.
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(finish));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: the child holds the entry the way FeLockFile does.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        char c = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(finish[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(1, ::read(ready[0], &c, 1));
    ASSERT_EQ('y', c);
    {
        FeLockFile lock(path);
        EXPECT_FALSE(lock.lockHeld());
        lock.breakLock();
        EXPECT_TRUE(fileExists(path));
        EXPECT_FALSE(lock.tryLock());
    }
    (void)!::write(finish[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The holder ended without unlocking: its entry is stale now and can be broken.
    FeLockFile lock(path);
    // The kernel dropped the child's flock at its exit, but the file stayed, and its presence
    // alone still makes tryLock fail.
    EXPECT_FALSE(lock.tryLock());
    lock.breakLock();
    EXPECT_TRUE(lock.tryLock());
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

TEST(FeLockFile, UnlockRemovesOnlyAHeldEntry)
{
    fe::test::TempFolder dir;
    std::string path = dir.file("data.sqlite.lock");
    FeLockFile lock(path);
    lock.unlock();
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(lock.lockHeld());
    EXPECT_EQ(std::nullopt, lock.lockDate());
    // The entry is ten seconds old and the check below asks for more than five, which leaves room
    // for clock rounding. It also shows that lockDate reads the entry even when this object does
    // not hold it.
    makeStaleEntry(path, 10.0);
    lock.unlock();
    EXPECT_TRUE(fileExists(path));
    std::optional<fe::Date> date = lock.lockDate();
    ASSERT_TRUE(date.has_value());
    EXPECT_GT(fe::Date::now().secondsSince(*date), 5.0);
}
