#pragma once

#include <string>

#include "FeObservable.h"
#include "FeValue.h"

// Reads and writes the default database's settings by name through key-value coding, for
// interface bindings: its keys are setting names, its values the objects of the settings' archives.
// Holds nothing itself (every read goes to the settings); observers of a key hear the changes made
// through this proxy. Main thread only; SQLite failures raise out of setValue.
class TLSettingProxy : public fe::Observable {
public:
    // The object of the setting named `key`, or the null value when there is none.
    fe::Value valueForKey(const std::string& key) const;
    // Archives `value` into the setting named `key` and saves it, announcing the key. Nothing
    // happens when the setting already holds an equal object, and a null value makes no new setting.
    void setValue(const fe::Value& value, const std::string& key);
};
