/*
 * Creates a uniquely named folder under a chosen parent and ties its life to the object, whose
 * destructor deletes it with its contents.
 */
#include "BWWorkFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "FeException.h"
#include "FeLog.h"

namespace {

// An unset or empty variable gives false, so defaultParent() goes on to the next candidate.
bool isFolder(const char* path)
{
    struct stat info {};
    return path && *path && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string defaultParent()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isFolder(runtime)) return runtime;
    if (const char* temp = std::getenv("TMPDIR"); isFolder(temp)) return temp;
    return "/tmp";
}

}  // namespace

BWWorkFolder::BWWorkFolder(const std::string& parent)
{
    std::string base = parent.empty() ? defaultParent() : parent;
    std::string pattern = base + "/tellomar-sync-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp writes the final name over the X characters in place, so it needs a writable,
    // null-terminated copy.
    buffer.push_back('\0');
    // mkdtemp makes the folder 0700 under a name nobody could have prepared.
    if (!::mkdtemp(buffer.data()))
        throw fe::Exception(kExceptionName, fe::format("cannot make a private folder in %s: %s", base.c_str(),
                                                       std::strerror(errno)));
    m_path = buffer.data();
}

BWWorkFolder::~BWWorkFolder()
{
    std::error_code error;
    // The error_code form reports a failure instead of throwing, as an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(m_path, error);
    if (error) fe::logWarning(fe::format("sync: could not remove %s: %s", m_path.c_str(), error.message().c_str()));
}
