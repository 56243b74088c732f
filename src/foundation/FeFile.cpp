/*
 * Reads whole files under a size limit and replaces files in one step through a temporary one.
 * Both functions work directly on POSIX descriptors and report failures through an optional
 * FileError, filled by fail or failErrno. Since failErrno takes its code from errno, it must run
 * before any cleanup call that could change errno, or errno must be saved and restored around that
 * cleanup.
 */
#include "FeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FeException.h"

namespace fe {
namespace {

bool fail(FileError* error, int code, std::string message)
{
    if (error) *error = FileError{code, std::move(message)};
    return false;
}

bool failErrno(FileError* error, const char* what, const std::string& path)
{
    // Saved at once, because building the message may change errno.
    int code = errno;
    return fail(error, code, format("%s %s: %s", what, path.c_str(), std::strerror(code)));
}

// Answers "." for a bare name and "/" for a file in the root, where cutting at the slash would
// leave an empty path.
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::optional<Data> readFile(const std::string& path, size_t maxBytes, FileError* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failErrno(error, "cannot open", path);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        failErrno(error, "cannot examine", path);
        ::close(fd);
        return std::nullopt;
    }
    // Folders, pipes and devices are refused, as their st_size doesn't tell how much a read would
    // deliver.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(error, EINVAL, format("not a regular file: %s", path.c_str()));
        return std::nullopt;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        fail(error, EFBIG, format("%s is larger than %zu bytes", path.c_str(), maxBytes));
        return std::nullopt;
    }
    Data bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is tried again.
            if (errno == EINTR) continue;
            failErrno(error, "cannot read", path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // The file may grow after fstat; the limit still holds.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            fail(error, EFBIG, format("%s is larger than %zu bytes", path.c_str(), maxBytes));
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

bool writeFileAtomically(const std::string& path, const Data& bytes, FileError* error, unsigned mode)
{
    // Placed beside the target because rename works only within one file system.
    std::string temporary = path + ".tmp-XXXXXX";
    // mkstemp creates the file 0600 with O_EXCL, so nobody else can have it open.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failErrno(error, "cannot create a temporary file for", path);
    // Cleans up after a failure while the descriptor is still open. close and unlink may change
    // errno, so the cause is put back before it is reported.
    auto abandon = [&](const char* what) {
        int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = code;
        return failErrno(error, what, path);
    };
    // fchmod sets the bits exactly, as the umask doesn't apply to it. It runs before the rename,
    // so the file never appears at `path` with another mode.
    if ((mode & 07777) != 0600 && ::fchmod(fd, mode & 07777) != 0) return abandon("cannot set the mode of");
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("cannot write");
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        written += static_cast<size_t>(n);
    }
    // Must come before the rename; otherwise a crash could leave the new name pointing at
    // incomplete data.
    if (::fsync(fd) != 0) return abandon("cannot flush");
    if (::close(fd) != 0) {
        // abandon isn't used from here on, since it would close the descriptor a second time.
        int code = errno;
        ::unlink(temporary.c_str());
        errno = code;
        return failErrno(error, "cannot close", path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        errno = code;
        return failErrno(error, "cannot rename into", path);
    }
    // Make the rename itself durable; the data is already safe, so a failure here is not reported.
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace fe
