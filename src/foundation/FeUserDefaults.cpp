/*
 * Keeps two layers of values in memory, set ones over registered ones, and passes the set layer to
 * a store. The constructor loads the store once; later reads touch only memory, while a change to
 * the set values saves the whole dictionary. The file store carries a flag from load to save, so
 * that an unreadable file is moved aside before it is replaced. Registered values are never saved
 * and must be registered again in each run.
 */
#include "FeUserDefaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FeException.h"
#include "FeFolders.h"
#include "FeLog.h"
#include "FePropertyList.h"

namespace fe {
namespace {

// Preferences are small; anything near this is not a preferences file.
constexpr size_t kMaxFileBytes = 8u << 20;

bool exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing: load tries to
    // read it, and setAside passes over a name it occupies.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string& path)
{
    // "/a/b.plist" gives "/a", "/b.plist" gives "/" and a bare "b.plist" gives the current folder.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Values in a property-list file. A file that exists but cannot be read is never overwritten as it
// stands: it is reported when loaded, and renamed aside ("<name>.corrupt", then "-1", "-2", ...)
// just before the first write replaces it, so that whatever it held can still be recovered.
class FileStore : public UserDefaults::Store {
public:
    explicit FileStore(std::string path) : m_path(std::move(path)) {}

    Dictionary load() override
    {
        m_unreadable = false;
        // A missing file is an ordinary first run: the flag stays false, so the first save writes
        // without setting anything aside.
        if (!exists(m_path)) return {};
        std::string error;
        PropertyListLimits limits;
        limits.maxBytes = kMaxFileBytes;
        std::optional<Value> value = PropertyList::readFile(m_path, &error, limits);
        if (value && value->dictionary()) return *value->dictionary();
        // The file parsed but its top level is, say, an array. It is treated like an unreadable
        // one, since a save would destroy its content just the same.
        if (value) error = m_path + ": not a dictionary";
        m_unreadable = true;
        logError(format("user defaults: cannot read %s; the file is kept and will be set aside before the next "
                        "write",
                        error.c_str()));
        return {};
    }

    bool save(const Dictionary& values) override
    {
        // If the old file cannot be moved, the save gives up and the flag stays set, so the next
        // save tries again.
        if (m_unreadable && !setAside()) return false;
        std::string folder = folderOf(m_path);
        std::string error;
        if (!exists(folder) && !makePrivateFolder(folder, &error)) {
            logError(format("user defaults: cannot write %s: %s", m_path.c_str(), error.c_str()));
            return false;
        }
        if (!PropertyList::writeFile(m_path, Value(values), PropertyList::Format::Binary, &error)) {
            logError(format("user defaults: cannot write %s: %s", m_path.c_str(), error.c_str()));
            return false;
        }
        return true;
    }

private:
    bool setAside()
    {
        // The names run from ".corrupt" through ".corrupt-1" to ".corrupt-999"; once all are
        // taken, saving is refused.
        for (int n = 0; n < 1000; ++n) {
            std::string aside = m_path + ".corrupt" + (n ? format("-%d", n) : std::string());
            // rename silently replaces an existing target, so a taken name must be skipped or an
            // earlier copy would be lost.
            if (exists(aside)) continue;
            // ENOENT is let through: a file that has vanished since the load leaves nothing to
            // protect.
            if (::rename(m_path.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
                logError(format("user defaults: cannot set %s aside: %s; not writing over it", m_path.c_str(),
                                std::strerror(errno)));
                return false;
            }
            logWarning(format("user defaults: the unreadable %s is kept as %s", m_path.c_str(), aside.c_str()));
            // Cleared so that later saves replace the newly written file instead of moving it
            // aside too.
            m_unreadable = false;
            return true;
        }
        logError(format("user defaults: too many copies of %s set aside; not writing over it", m_path.c_str()));
        return false;
    }

    std::string m_path;
    bool m_unreadable = false;
};

class MemoryStore : public UserDefaults::Store {
public:
    explicit MemoryStore(Dictionary initial) : m_values(std::move(initial)) {}
    Dictionary load() override { return m_values; }
    bool save(const Dictionary& values) override
    {
        m_values = values;
        return true;
    }

private:
    Dictionary m_values;
};

std::unique_ptr<UserDefaults>& standardSlot()
{
    // A static local is built on first use, so callers do not depend on the initialisation order
    // of other globals.
    static std::unique_ptr<UserDefaults> sStandard;
    return sStandard;
}

}  // namespace

UserDefaults::UserDefaults(std::unique_ptr<Store> store) : m_store(std::move(store))
{
    FE_ASSERT(m_store != nullptr, "user defaults need a store");
    m_values = m_store->load();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    std::unique_ptr<UserDefaults>& slot = standardSlot();
    // Created on demand: a test that installs its instance first never reads the user's file, and
    // after setStandard(nullptr) the next call loads the file anew.
    if (!slot) slot = std::make_unique<UserDefaults>(makeFileStore(defaultFilePath()));
    return *slot;
}

// The previous instance is destroyed here, so references obtained earlier from standard() must not
// be used afterwards.
void UserDefaults::setStandard(std::unique_ptr<UserDefaults> defaults) { standardSlot() = std::move(defaults); }

std::unique_ptr<UserDefaults::Store> UserDefaults::makeFileStore(const std::string& path)
{
    return std::make_unique<FileStore>(path);
}

std::unique_ptr<UserDefaults::Store> UserDefaults::makeMemoryStore(Dictionary initial)
{
    return std::make_unique<MemoryStore>(std::move(initial));
}

std::string UserDefaults::defaultFilePath() { return configFolder() + "/tellomar/preferences.plist"; }

void UserDefaults::registerDefaults(const Dictionary& defaults)
{
    // Adds to what is registered already; for a repeated key the latest registration wins.
    for (const auto& [key, value] : defaults) m_registered.insert_or_assign(key, value);
}

const Value& UserDefaults::objectForKey(const std::string& key) const
{
    // The returned reference points into one of the maps. It survives changes to other keys, but
    // not the removal of its own.
    if (auto it = m_values.find(key); it != m_values.end()) return it->second;
    if (auto it = m_registered.find(key); it != m_registered.end()) return it->second;
    return nullValue();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    return objectForKey(key).optionalString();
}

bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).toBool(); }

int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).toInt64(); }

double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).toDouble(); }

void UserDefaults::setObject(const std::string& key, Value value)
{
    // Storing nothing removes the key, as with the platform's defaults.
    if (value.isNull()) {
        removeObject(key);
        return;
    }
    auto it = m_values.find(key);
    // Only the set layer is compared, so a value equal to the registered default is still stored
    // and keeps holding if that default changes later.
    if (it != m_values.end() && it->second == value) return;
    // A value without a property-list form would make every later write of the file fail.
    std::string error;
    // Encodes just this pair before m_values is touched, so a rejected value leaves both memory
    // and store as they were.
    FE_ASSERT(PropertyList::toData(Value(Dictionary{{key, value}}), PropertyList::Format::Binary, &error),
              "user defaults cannot hold the value for %s: %s", key.c_str(), error.c_str());
    m_values.insert_or_assign(key, std::move(value));
    // The result is not needed: the value is already in memory, and the next successful save
    // writes the whole dictionary, including this change.
    m_store->save(m_values);
}

void UserDefaults::removeObject(const std::string& key)
{
    // Removing an absent key writes nothing; removing a set one lets the registered value show
    // through again.
    if (m_values.erase(key) > 0) m_store->save(m_values);
}

}  // namespace fe
