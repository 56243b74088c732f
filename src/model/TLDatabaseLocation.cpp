/*
 * Builds the paths of the databases and of the users list, makes their folders, and reads and
 * writes that list. Paths all start from basePath(), and nothing is cached, so each look-up of a
 * user reads the list from disk again. A user's name goes through getIphoneDBName() to a database
 * name, which pathToDatabase() then checks and turns into a path. Folder trouble raises an
 * exception, while trouble with the list comes back as false and the look-ups carry on with an
 * empty list.
 */
#include "TLDatabaseLocation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "FeException.h"
#include "FeFolders.h"
#include "FeLog.h"
#include "FePropertyList.h"
#include "FeSafeName.h"
#include "FeUnicode.h"

namespace {

// A users list is a few names; anything near this is not one.
constexpr size_t kUsersListMaxBytes = 1u << 20;

void makeFolder(const std::string& path)
{
    // The path is examined only after the making has failed, to choose the reason; both throws
    // carry the same exception name. stat() follows links, so a link to a folder is not reported
    // as a file in the way.
    std::string error;
    if (fe::makePrivateFolder(path, &error)) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        throw fe::Exception(TLDatabaseLocation::kDestinationInvalidException,
                            fe::format("Existing file preventing the creation of '%s'", path.c_str()));
    }
    throw fe::Exception(TLDatabaseLocation::kDestinationInvalidException, error);
}

}  // namespace

std::string TLDatabaseLocation::basePath() { return fe::documentsFolder() + "/" + kBaseFolderName; }

void TLDatabaseLocation::ensureBaseFolder() { makeFolder(basePath()); }

std::string TLDatabaseLocation::pathToDatabase(const std::string& name)
{
    // Only the first slash divides the name: "Ann(42)/Ann" is checked as "Ann(42)" and
    // "Ann.tldatabase". Just the base folder is made below, so a device folder must come from
    // createDeviceFolder().
    const size_t slash = name.find('/');
    if (slash == std::string::npos) {
        FE_ASSERT(fe::isSafeFileName(name + kDatabaseExtension), "unsafe database name");
    } else {
        FE_ASSERT(fe::isSafeFileName(name.substr(0, slash)) && fe::isSafeFileName(name.substr(slash + 1) + kDatabaseExtension),
                  "unsafe database name");
    }
    ensureBaseFolder();
    return basePath() + "/" + name + kDatabaseExtension;
}

std::string TLDatabaseLocation::usersDirectory() { return basePath() + "/" + kUsersDirectoryName; }

std::string TLDatabaseLocation::usersListPath() { return usersDirectory() + "/" + kUsersListName; }

bool TLDatabaseLocation::readUsersList(fe::Dictionary& list, std::string* error)
{
    // Emptied before anything can fail, because getIphoneDBName() goes on to use the list after a
    // failed read.
    list.clear();
    const std::string path = usersListPath();
    struct stat st {};
    // lstat() looks at the entry itself, so a dangling link does not pass for a missing list.
    // Errors other than ENOENT fall through to the reader.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    fe::PropertyListLimits limits;
    limits.maxBytes = kUsersListMaxBytes;
    std::string reason;
    std::optional<fe::Value> value = fe::PropertyList::readFile(path, &reason, limits);
    if (!value || !value->dictionary()) {
        if (error) *error = value ? fe::format("%s is not a dictionary", path.c_str()) : reason;
        return false;
    }
    list = *value->dictionary();
    return true;
}

bool TLDatabaseLocation::writeUsersList(const fe::Dictionary& list, std::string* error)
{
    std::string reason;
    // Called directly rather than through makeFolder(), which would throw where this method
    // promises false.
    if (!fe::makePrivateFolder(usersDirectory(), &reason)) {
        if (error) *error = reason;
        return false;
    }
    return fe::PropertyList::writeFile(usersListPath(), fe::Value(list), fe::PropertyList::Format::Xml, error);
}

std::vector<std::string> TLDatabaseLocation::iPhoneUsers()
{
    fe::Dictionary list;
    std::string error;
    if (!readUsersList(list, &error)) {
        fe::logWarning(fe::format("The users list cannot be read: %s", error.c_str()));
        return {};
    }
    std::vector<std::string> users;
    for (const auto& [deviceId, name] : list)
        if (const std::string* text = name.string()) users.push_back(*text);
    return users;
}

std::vector<std::string> TLDatabaseLocation::palmUsers()
{
    std::vector<std::string> users = iPhoneUsers();
    // Stable, so names that differ only in case stay in device id order.
    std::stable_sort(users.begin(), users.end(),
                     [](const std::string& a, const std::string& b) { return fe::compareIgnoringCase(a, b) < 0; });
    return users;
}

std::string TLDatabaseLocation::getIphoneDBName(const std::string& user)
{
    fe::Dictionary list;
    std::string error;
    // After a failed read the loop has nothing to visit, and the answer is the standalone name.
    if (!readUsersList(list, &error)) fe::logWarning(fe::format("The users list cannot be read: %s", error.c_str()));
    for (const auto& [deviceId, name] : list) {
        const std::string* text = name.string();
        if (!text || *text != user) continue;
        // A hand-edited list may hold anything: its names are made safe, never followed.
        return fe::safeFileName(user + "(" + deviceId + ")") + "/" + fe::safeFileName(user);
    }
    return kStandaloneUserName;
}

std::optional<std::string> TLDatabaseLocation::deviceFolderName(const std::string& name, const std::string& deviceId)
{
    if (!fe::isSafeFileName(name) || !fe::isSafeFileName(deviceId)) return std::nullopt;
    std::string folder = name + "(" + deviceId + ")";
    // The joined names are checked as well as their parts, since they are what becomes path
    // components.
    if (!fe::isSafeFileName(folder) || !fe::isSafeFileName(name + kDatabaseExtension)) return std::nullopt;
    return folder;
}

std::optional<std::string> TLDatabaseLocation::deviceFolderPath(const std::string& name, const std::string& deviceId)
{
    std::optional<std::string> folder = deviceFolderName(name, deviceId);
    if (!folder) return std::nullopt;
    return basePath() + "/" + *folder;
}

std::optional<std::string> TLDatabaseLocation::desktopDatabasePath(const std::string& name, const std::string& deviceId)
{
    std::optional<std::string> folder = deviceFolderPath(name, deviceId);
    if (!folder) return std::nullopt;
    return *folder + "/" + name + kDatabaseExtension;
}

std::string TLDatabaseLocation::createDeviceFolder(const std::string& name, const std::string& deviceId)
{
    std::optional<std::string> folder = deviceFolderPath(name, deviceId);
    // Checked before any folder is made, so a refused name leaves nothing on disk.
    FE_ASSERT(folder.has_value(), "unsafe device user name");
    ensureBaseFolder();
    makeFolder(*folder);
    return *folder;
}
