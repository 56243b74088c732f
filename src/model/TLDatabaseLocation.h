#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FeValue.h"

// Where the databases live: one base folder, "Tellomar Desktop" in the user's documents folder
// (XDG), holding the shared "Standalone.tldatabase", one folder per handheld user named
// "<user>(<device id>)" with that user's "<user>.tldatabase", and the users list
// "iPhoneUsers/users": an XML property-list dictionary from device id to the device user's name.
//
// Every name from outside (a device's user name and id, a name read from the users list) reaches a
// path only through the safe-name functions: the readers here make a listed name safe
// (fe::safeFileName), the device-folder paths refuse an unsafe name (none). Folders are made
// private (0700), the list is written atomically (mode 0600), its keys in byte order.
//
// Class methods only; no state. Any thread, though the application and the merge use it from the
// main thread. Failures: a plain file (or anything else) standing where a folder must be made raises
// fe::Exception kDestinationInvalidException with the reason "Existing file preventing the creation
// of '<path>'"; the users list's reader and writer answer false with a reason.
class TLDatabaseLocation {
public:
    static constexpr const char kDestinationInvalidException[] = "NSDestinationInvalidException";
    // The database name of a user who is not in the users list.
    static constexpr const char kStandaloneUserName[] = "Standalone";
    static constexpr const char kBaseFolderName[] = "Tellomar Desktop";
    static constexpr const char kDatabaseExtension[] = ".tldatabase";
    static constexpr const char kUsersDirectoryName[] = "iPhoneUsers";
    static constexpr const char kUsersListName[] = "users";

    // The documents folder + "/Tellomar Desktop" (not made).
    static std::string basePath();
    // Makes the base folder (and a missing documents folder) when missing.
    static void ensureBaseFolder();
    // The base folder + "/<name>.tldatabase", after making sure the base folder exists. The name may
    // hold one slash (a device folder, as getIphoneDBName gives it); each part must be a safe name
    // (an assertion otherwise).
    static std::string pathToDatabase(const std::string& name);

    // The users list: the base folder + "/iPhoneUsers" and the file "users" in it.
    static std::string usersDirectory();
    static std::string usersListPath();
    // Reads the list into `list`: empty when there is no file; false (with the reason) when a file is
    // there but is no readable property-list dictionary. Entries whose value is not a text are kept
    // in `list` (so a rewrite keeps them) and skipped by the readers below.
    static bool readUsersList(fe::Dictionary& list, std::string* error = nullptr);
    // Writes the whole list as an XML property list through a temporary file and a rename, making
    // the users folder when missing; false (with the reason) when it cannot.
    static bool writeUsersList(const fe::Dictionary& list, std::string* error = nullptr);

    // The listed user names in the byte order of their device ids; empty without a readable list.
    static std::vector<std::string> iPhoneUsers();
    // The same names sorted ignoring case.
    static std::vector<std::string> palmUsers();
    // The database name of a user: "<user>(<id>)/<user>" for the first device id (in byte order)
    // whose name equals the user exactly, each part made safe; "Standalone" when none does.
    static std::string getIphoneDBName(const std::string& user);

    // "<name>(<deviceId>)", none when the name, the id, the folder name or the database file name
    // "<name>.tldatabase" would not be one safe path component.
    static std::optional<std::string> deviceFolderName(const std::string& name, const std::string& deviceId);
    // The base folder + "/<name>(<deviceId>)", and the desktop database in it; none as above.
    static std::optional<std::string> deviceFolderPath(const std::string& name, const std::string& deviceId);
    static std::optional<std::string> desktopDatabasePath(const std::string& name, const std::string& deviceId);
    // Makes the device user's folder (and the base folder) when missing; answers its path. A name
    // that deviceFolderName refuses fails an assertion: callers check first.
    static std::string createDeviceFolder(const std::string& name, const std::string& deviceId);
};
