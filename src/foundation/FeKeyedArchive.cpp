/*
 * Converts single setting values to and from keyed-archive bytes. The archive functions choose
 * between an inline entry and a reference into the object table, and write wraps either one in the
 * fixed outer dictionary. Reading goes the other way: unarchive checks size and outer layout, then
 * a Reader resolves the entry through the table. Inside the Reader a problem is thrown as Refused,
 * which unarchive catches, logs and turns into nullopt. A null Value is a valid result meaning
 * nil, distinct from nullopt.
 */
#include "FeKeyedArchive.h"

#include <set>
#include <string>

#include "FeException.h"
#include "FeLog.h"
#include "FePropertyList.h"

namespace fe {
namespace {

constexpr const char kArchiver[] = "NSKeyedArchiver";
constexpr int64_t kVersion = 100000;
constexpr const char kTopKey[] = "value";
constexpr const char kNull[] = "$null";
constexpr const char kUidKey[] = "CF$UID";

// A settings archive is a handful of objects a level or two deep; these bounds leave room for the
// class-based forms and nothing more.
constexpr size_t kMaxPlistDepth = 16;
constexpr size_t kMaxPlistNodes = 4096;
// Depth counts from 0 for the object the entry refers to, so depths 0 to 8 are accepted and 9 is
// refused.
constexpr int kMaxReferenceDepth = 8;

Value uid(int64_t index) { return Value(Dictionary{{kUidKey, Value(index)}}); }

Data write(Value top, Array objects)
{
    // The null marker takes index 0, so the first object passed in lands at index 1. archiveObject
    // relies on this when it writes uid(1).
    Array all{Value(kNull)};
    for (Value& object : objects) all.push_back(std::move(object));
    Value archive(Dictionary{
        {"$archiver", Value(kArchiver)},
        {"$version", Value(kVersion)},
        {"$top", Value(Dictionary{{kTopKey, std::move(top)}})},
        {"$objects", Value(std::move(all))},
    });
    std::string error;
    std::optional<Data> bytes = PropertyList::toData(archive, PropertyList::Format::Binary, &error);
    FE_ASSERT(bytes.has_value(), "cannot write a keyed archive: %s", error.c_str());
    return *bytes;
}

// Why an archive was refused; thrown only inside this file and turned into a logged nullopt.
struct Refused {
    std::string reason;
};

// Only a dictionary whose sole key is the UID key with an integer value counts as a reference.
// Anything else gives nullopt, which callers treat as "not a reference" rather than as an error.
// The index is not range-checked here; follow does that.
std::optional<int64_t> uidOf(const Value& value)
{
    const Dictionary* d = value.dictionary();
    if (!d || d->size() != 1) return std::nullopt;
    const Value& index = value[kUidKey];
    if (index.kind() != Value::Kind::Integer) return std::nullopt;
    return index.toInt64();
}

// Resolves one entry against the object table. It holds the table by reference, so the array must
// outlive it, and it is used for a single entry: after a throw, m_visiting still holds the indexes
// of the abandoned path.
class Reader {
public:
    explicit Reader(const Array& objects) : m_objects(objects) {}

    Value entry(const Value& value)
    {
        switch (value.kind()) {
        case Value::Kind::Integer:
        case Value::Kind::Real:
        case Value::Kind::Bool:
            return value;
        default:
            break;
        }
        // Only numbers and bools may stand inline; a string or data placed directly in the top
        // dictionary is refused.
        std::optional<int64_t> index = uidOf(value);
        if (!index) throw Refused{"the entry is neither a number nor a reference"};
        return object(*index, 0);
    }

private:
    const Value& follow(int64_t index, int depth)
    {
        if (depth > kMaxReferenceDepth) throw Refused{"references nested too deeply"};
        // The sign is tested first, because a negative index cast to unsigned would turn into a
        // huge number.
        if (index < 0 || static_cast<uint64_t>(index) >= m_objects.size()) throw Refused{format("reference %lld out of range", static_cast<long long>(index))};
        return m_objects[static_cast<size_t>(index)];
    }

    Value object(int64_t index, int depth)
    {
        // Index 0 is nil by convention and returns before any bookkeeping; unarchive has already
        // checked that the table starts with the null marker.
        if (index == 0) return Value();
        if (!m_visiting.insert(index).second) throw Refused{"cyclic reference"};
        const Value& object = follow(index, depth);
        Value result;
        switch (object.kind()) {
        case Value::Kind::String:
        case Value::Kind::Data:
        case Value::Kind::Integer:
        case Value::Kind::Real:
        case Value::Kind::Bool:
            result = object;
            break;
        case Value::Kind::Dictionary:
            result = classObject(object, depth);
            break;
        default:
            throw Refused{"unsupported object"};
        }
        // Only indexes on the current path stay in the set, so meeting one again means a cycle,
        // while two separate references to the same object remain legal.
        m_visiting.erase(index);
        return result;
    }

    // The class-based forms: a mutable string ("NS.string") or data ("NS.data", "NS.bytes").
    Value classObject(const Value& object, int depth)
    {
        // Suppose object 1 is {"$class": UID 2, "NS.string": UID 3}, object 2 names
        // NSMutableString and object 3 is "abc". Index 1 is already being visited, 2 is added and
        // removed around the class lookup, then 3 is resolved one level deeper and "abc" is
        // returned.
        std::optional<int64_t> classIndex = uidOf(object["$class"]);
        if (!classIndex) throw Refused{"object without a class"};
        if (!m_visiting.insert(*classIndex).second) throw Refused{"cyclic reference"};
        const Value& description = follow(*classIndex, depth + 1);
        m_visiting.erase(*classIndex);
        const std::string* name = description["$classname"].string();
        if (!name) throw Refused{"class without a name"};
        bool isString = *name == "NSString" || *name == "NSMutableString";
        bool isData = *name == "NSData" || *name == "NSMutableData";
        if (!isString && !isData) throw Refused{"unsupported class " + *name};
        const Value* payload = nullptr;
        // When several of these keys are present, the last one in this list wins.
        for (const char* key : {"NS.string", "NS.data", "NS.bytes"})
            if (!object[key].isNull()) payload = &object[key];
        if (!payload) throw Refused{"object of class " + *name + " without contents"};
        Value contents = *payload;
        // The payload may be inline or a reference. A reference to index 0 yields null, which
        // matches none of the kinds below and ends in the final refusal.
        if (std::optional<int64_t> inner = uidOf(contents)) contents = this->object(*inner, depth + 1);
        if (isString && contents.string()) return contents;
        // A string may be stored as raw bytes; they are copied unchanged into the text.
        if (isString && contents.data()) return Value(std::string(contents.data()->begin(), contents.data()->end()));
        if (isData && contents.data()) return contents;
        throw Refused{"contents of class " + *name + " of the wrong kind"};
    }

    const Array& m_objects;
    std::set<int64_t> m_visiting;
};

}  // namespace

Data KeyedArchive::archiveInteger(int64_t value) { return write(Value(value), {}); }

Data KeyedArchive::archiveReal(double value) { return write(Value(value), {}); }

Data KeyedArchive::archiveObject(const Value& object)
{
    switch (object.kind()) {
    case Value::Kind::Null:
        // Nil needs no object of its own: it refers to the marker that write puts at index 0.
        return write(uid(0), {});
    case Value::Kind::String:
    case Value::Kind::Data:
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Bool:
        return write(uid(1), {object});
    default:
        FE_RAISE_INCONSISTENCY("a keyed archive of settings cannot hold %s", object.description().c_str());
    }
}

std::optional<Value> KeyedArchive::unarchive(const Data& bytes)
{
    auto refuse = [](const std::string& reason) -> std::optional<Value> {
        logWarning("keyed archive refused: " + reason);
        return std::nullopt;
    };
    // Exactly kMaxBytes, 1048576 bytes, is still accepted.
    if (bytes.size() > kMaxBytes) return refuse(format("%zu bytes is too large", bytes.size()));
    PropertyListLimits limits;
    limits.maxBytes = kMaxBytes;
    limits.maxDepth = kMaxPlistDepth;
    limits.maxNodes = kMaxPlistNodes;
    std::string error;
    std::optional<Value> plist = PropertyList::fromData(bytes, &error, limits);
    if (!plist) return refuse(error);

    const Value& archive = *plist;
    if (!archive.dictionary()) return refuse("not a dictionary");
    if (archive["$archiver"] != Value(kArchiver)) return refuse("not made by the keyed archiver");
    // Only the presence of an integer version is required; its value is not compared with
    // kVersion.
    if (archive["$version"].kind() != Value::Kind::Integer) return refuse("no version");
    const Array* objects = archive["$objects"].array();
    if (!objects || objects->empty() || (*objects)[0] != Value(kNull)) return refuse("no object table");
    const Dictionary* top = archive["$top"].dictionary();
    if (!top) return refuse("no top entries");
    auto entry = top->find(kTopKey);
    // A missing entry reads as nil, not as a refusal.
    if (entry == top->end()) return Value();
    try {
        return Reader(*objects).entry(entry->second);
    } catch (const Refused& refused) {
        return refuse(refused.reason);
    }
}

}  // namespace fe
