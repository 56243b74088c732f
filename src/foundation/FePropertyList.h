#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "FeValue.h"

namespace fe {

// Bounds on what a reader accepts, checked before libplist sees the bytes: the size, the nesting
// depth and the number of values the document expands to (a binary list may share one object many
// times; the count is of the tree it unfolds into, so shared references cannot multiply the work).
struct PropertyListLimits {
    size_t maxBytes = 32u << 20;
    size_t maxDepth = 256;
    size_t maxNodes = 2'000'000;
};

// Property lists in the XML and binary ("bplist00") formats, to and from fe::Value.
//
// Kinds map one to one: bool, integer (signed 64-bit, kept apart from real), real, string (UTF-8),
// data, date, array, dictionary. Null has no property-list form and is refused. A dictionary whose
// only entry is "CF$UID" with an integer in 0..2^32-1 is a keyed-archive reference: it is written as
// a UID object in binary lists (the XML form is that same dictionary) and UID objects read back as
// such dictionaries. Dates keep microseconds in binary lists and whole seconds in XML (the format's
// own precision) and must lie within about 68 years of 2001 (the range libplist can write).
//
// Stateless; any thread. Failures answer nullopt (or false) with the reason in *error; bad input
// never crashes the reader.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    // Reads either format, recognised by its first bytes; *format tells which it was.
    static std::optional<Value> fromData(const Data& bytes, std::string* error = nullptr,
                                         const PropertyListLimits& limits = PropertyListLimits(),
                                         Format* format = nullptr);
    static std::optional<Data> toData(const Value& value, Format format, std::string* error = nullptr);

    static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr,
                                         const PropertyListLimits& limits = PropertyListLimits(),
                                         Format* format = nullptr);
    // Written through a temporary file and a rename, mode 0600.
    static bool writeFile(const std::string& path, const Value& value, Format format, std::string* error = nullptr);
};

}  // namespace fe
