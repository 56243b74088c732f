#pragma once

#include <string>

#include "FeValue.h"

// Key-value access to an object's values by name, as the interface bindings and the values proxies
// use it. Null stands for nil. Main thread only.
class TWKeyValueCoding {
public:
    virtual ~TWKeyValueCoding() = default;
    virtual fe::Value valueForKey(const std::string& key) const = 0;
    virtual void setValueForKey(const fe::Value& value, const std::string& key) = 0;
};
