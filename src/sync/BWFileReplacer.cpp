/*
 * Replaces a file by way of a temporary file in the same folder, and moves a file without
 * overwriting, on plain POSIX calls. Both operations report failure through fail(), with a reason
 * that systemReason() builds from errno, so that reason has to be built before another system call
 * can change errno. In replaceWithCopy() the steps from the new file's mode to the rename end in
 * its discard helper when they fail, which removes the temporary file.
 */
#include "BWFileReplacer.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "FeException.h"

namespace {

bool fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

std::string systemReason(const char* what, const std::string& path)
{
    return fe::format("%s %s: %s", what, path.c_str(), std::strerror(errno));
}

std::string folderOf(const std::string& path)
{
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the temporary file's path and
    // the folder flush work for relative names too.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now, answering whether the close succeeded (a deferred write error shows here).
    bool close()
    {
        // The member is cleared first, so the destructor cannot close the same number again after
        // it has gone to another file.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool copyAll(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        ssize_t done = 0;
        // A write may take fewer bytes than asked: if 40000 of 65536 go out, the next round sends
        // the remaining 25536 from offset 40000.
        while (done < got) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
    }
}

void syncFolder(const std::string& folder)
{
    // The rename is durable once the folder is; a failure here loses nothing already written.
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

bool BWFileReplacer::replaceWithCopy(const std::string& source, const std::string& target, std::string* error)
{
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return fail(error, systemReason("cannot open", source));
    const std::string folder = folderOf(target);
    // mkostemp() needs the six X's at the end and overwrites them in place, so `temporary` holds
    // the real name afterwards. The target's own folder keeps the rename within one file system.
    std::string temporary = folder + "/." + nameOf(target) + ".XXXXXX";
    Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) return fail(error, systemReason("cannot create a file in", folder));
    auto discard = [&](const std::string& reason) {
        ::unlink(temporary.c_str());
        return fail(error, reason);
    };
    if (::fchmod(out.get(), 0600) != 0) return discard(systemReason("cannot protect", temporary));
    if (!copyAll(in.get(), out.get())) return discard(systemReason("cannot copy to", temporary));
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync(out.get()) != 0) return discard(systemReason("cannot flush", temporary));
    if (!out.close()) return discard(systemReason("cannot close", temporary));
    if (::rename(temporary.c_str(), target.c_str()) != 0) return discard(systemReason("cannot rename over", target));
    syncFolder(folder);
    return true;
}

bool BWFileReplacer::moveWithoutReplacing(const std::string& from, const std::string& to, bool* collision, std::string* error)
{
    if (collision) *collision = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolder(folderOf(to));
        syncFolder(folderOf(from));
        return true;
    }
    if (errno == EEXIST) {
        if (collision) *collision = true;
        return fail(error, fe::format("%s is there already", to.c_str()));
    }
    // Only these two errors, which say that the call or its flag is not supported, lead on to the
    // hard link.
    if (errno != EINVAL && errno != ENOSYS) return fail(error, systemReason("cannot move to", to));
    // A file system without the no-replace rename: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST && collision) *collision = true;
        return fail(error, systemReason("cannot move to", to));
    }
    // Until this succeeds, both names lead to the same file. If it fails, the new name is taken
    // back, after the reason is built because the second unlink can change errno.
    if (::unlink(from.c_str()) != 0) {
        const std::string reason = systemReason("cannot remove", from);
        ::unlink(to.c_str());
        return fail(error, reason);
    }
    syncFolder(folderOf(to));
    syncFolder(folderOf(from));
    return true;
}
