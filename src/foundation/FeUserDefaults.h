#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FeNotificationCenter.h"
#include "FeValue.h"

namespace fe {

// The user's preferences: values set by the user over registered defaults. The standard instance
// keeps them in a property-list file under $XDG_CONFIG_HOME (default ~/.config), written through a
// temporary file and a rename; a test installs an in-memory instance. Main thread only.
// A file that exists but cannot be read is logged and left in place; the first write renames it to
// "<file>.corrupt" (or "<file>.corrupt-<n>") before writing the new one, so nothing is lost.
class UserDefaults {
public:
    // Where set values live. The file store and the in-memory store are the two implementations.
    class Store {
    public:
        virtual ~Store() = default;
        virtual Dictionary load() = 0;
        // Answers false (and logs) when the values could not be written.
        virtual bool save(const Dictionary& values) = 0;
    };

    explicit UserDefaults(std::unique_ptr<Store> store);
    ~UserDefaults();

    // The process-wide instance: the file store unless a test installed another.
    static UserDefaults& standard();
    // Replaces the process-wide instance (tests: an in-memory store); nullptr restores the file one.
    static void setStandard(std::unique_ptr<UserDefaults> defaults);
    static std::unique_ptr<Store> makeFileStore(const std::string& path);
    static std::unique_ptr<Store> makeMemoryStore(Dictionary initial = {});
    // "$XDG_CONFIG_HOME/tellomar/preferences.plist" (or under ~/.config).
    static std::string defaultFilePath();

    void registerDefaults(const Dictionary& defaults);

    // The set value, else the registered one, else null.
    const Value& objectForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;

    // Each setter writes the store at once (an unchanged value writes nothing); a failed write is
    // logged and the value stays in memory. A null value removes the key. A value without a
    // property-list form (a null inside it, a date out of range) raises the internal-inconsistency
    // exception.
    void setObject(const std::string& key, Value value);
    void setBool(const std::string& key, bool value) { setObject(key, Value(value)); }
    void setInteger(const std::string& key, int64_t value) { setObject(key, Value(value)); }
    void setDouble(const std::string& key, double value) { setObject(key, Value(value)); }
    void setString(const std::string& key, const std::string& value) { setObject(key, Value(value)); }
    void removeObject(const std::string& key);

private:
    std::unique_ptr<Store> m_store;
    Dictionary m_values;
    Dictionary m_registered;
};

}  // namespace fe
