/*
 * Finds the folder holding the application's resources and builds paths inside it. resourcePath
 * validates the name first and then asks resourceFolder, which tries its candidates afresh on each
 * call, so nothing is cached. Neither function checks that the resource itself exists.
 */
#include "FeResources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "FeException.h"

#ifndef TELLOMAR_SOURCE_RESOURCES
#define TELLOMAR_SOURCE_RESOURCES ""
#endif
#ifndef TELLOMAR_INSTALL_PREFIX
#define TELLOMAR_INSTALL_PREFIX "/usr/local"
#endif

namespace fe {
namespace {

bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executableFolder()
{
    std::vector<char> buffer(4096);
    // readlink writes no terminating zero, so the path is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string resourceFolder()
{
    if (const char* env = std::getenv("TELLOMAR_RESOURCES"); env && *env) return env;
    std::string beside = executableFolder();
    // Without the test for an empty folder, an unknown executable path would probe
    // "/../share/tellomar" at the file system root.
    if (!beside.empty() && isFolder(beside + "/../share/tellomar")) return beside + "/../share/tellomar";
    std::string installed = std::string(TELLOMAR_INSTALL_PREFIX) + "/share/tellomar";
    if (isFolder(installed)) return installed;
    return TELLOMAR_SOURCE_RESOURCES;
}

std::string resourcePath(const std::string& name)
{
    FE_ASSERT(!name.empty() && name[0] != '/', "bad resource name: %s", name.c_str());
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        // Whole components are compared: "a..b/c" passes, "images/../x" fails at its second piece.
        // For the last piece slash is npos, and substr clamps the huge length to the end.
        FE_ASSERT(name.substr(start, slash - start) != "..", "bad resource name: %s", name.c_str());
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return resourceFolder() + "/" + name;
}

}  // namespace fe
