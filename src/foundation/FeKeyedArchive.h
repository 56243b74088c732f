#pragma once

#include <cstdint>
#include <optional>

#include "FeValue.h"

namespace fe {

// The platform's keyed-archive format, limited to what database settings hold: one entry under the
// key "value" that is an integer, a real, or an object (a string, data, a number) or nil. Archives
// are binary property lists:
//
//   {"$archiver": "NSKeyedArchiver", "$version": 100000,
//    "$top": {"value": <entry>}, "$objects": ["$null", <object>...]}
//
// Integers and reals are stored inline in "$top"; an object is stored in "$objects" and referenced
// from "$top" by a UID ({"CF$UID": n}); nil is the reference to "$null" (index 0). Other programs
// read these bytes from the database, so the layout is fixed.
//
// The reader treats its input as untrusted: the size is capped before any parsing, the plist's
// nesting and size are bounded, references are checked and followed only a few levels, cycles are
// refused. Bad bytes answer nullopt and are logged. Stateless; any thread.
class KeyedArchive {
public:
    // Archives larger than this are refused unread.
    static constexpr size_t kMaxBytes = 1u << 20;

    static Data archiveInteger(int64_t value);
    static Data archiveReal(double value);
    // A string, data, integer, real or bool object, or nil for the null value. Other kinds raise the
    // internal-inconsistency exception.
    static Data archiveObject(const Value& object);

    // The entry under "value": an inline integer, real or bool, or the object referenced (a string,
    // data or number; the mutable string and data classes are read too), or the null value for nil
    // or an absent entry. nullopt when the bytes are not such an archive.
    static std::optional<Value> unarchive(const Data& bytes);
};

}  // namespace fe
