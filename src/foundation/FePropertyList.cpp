/*
 * Converts property lists between raw bytes, XML or binary, and fe::Value, leaving the parsing and
 * writing itself to libplist. Reading runs in a fixed order: size limit, a structural check of the
 * bytes (BinaryCheck or checkXml), the libplist parser, then toValue, which copies the node tree
 * into values. The check has to come before the parser, because it bounds the depth and the number
 * of values the parser will build. Writing goes the other way: toNode builds a libplist tree and
 * toData serialises it. Failures travel up as false, null or nullopt, with the reason stored
 * through fail.
 */
#include "FePropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "FeException.h"
#include "FeFile.h"

namespace fe {
namespace {

// Marks a UID in the value model: toValue makes a one-entry dictionary under this key and
// isUidReference recognises it again, so both directions must use the same spelling.
constexpr const char kUidKey[] = "CF$UID";
// Conversion in either direction stops at this nesting, whatever the limits say; nothing sound is
// nested so deeply, and the conversion recurses.
constexpr size_t kMaxConversionDepth = 512;

// plist_t is itself a void pointer, hence the unique_ptr over void. plist_free releases a node
// with its children, so owning the root is enough, and a node handed to a parent must be released
// from its PlistPtr or it would be freed twice.
struct PlistDeleter {
    void operator()(void* node) const
    {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Answers false so that a bool function can store the reason and leave in one statement; functions
// with another return type call it and then return their own empty result. A null error just drops
// the message.
bool fail(std::string* error, std::string message)
{
    if (error) *error = std::move(message);
    return false;
}

// Decodes each sequence to its code point and then judges the number. E2 82 AC starts with 2,
// becomes 0x82 after the second byte and 0x20AC after the third, which three bytes may hold. C0 80
// decodes to 0 in two bytes and is refused as overlong. A NUL byte counts as plain ASCII here, so
// callers that can't take one must test for it themselves.
bool isValidUtf8(const char* s, size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    size_t i = 0;
    while (i < n) {
        unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // Comparing with what is left, not with i + len, can't overflow, and it keeps the
        // continuation loop from reading past the end.
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// The caller must have checked that size bytes are readable. Sizes up to 8 fit the result; with
// more, the leading bytes would be shifted out. The bytes 01 02 give 1 * 256 + 2 = 258.
uint64_t readBigEndian(const uint8_t* p, size_t size)
{
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

// Walks a binary list's trailer, offset table and object graph without building anything, so that
// libplist only ever sees a document whose every offset, length and reference lies in bounds, that
// has no cycles, no more nesting than allowed and no more values than allowed once shared
// references are unfolded (libplist unfolds them, so a small file of shared arrays would otherwise
// expand exponentially).
class BinaryCheck {
public:
    // Keeps a pointer to the bytes and a reference to the limits, so both must outlive the check.
    BinaryCheck(const Data& bytes, const PropertyListLimits& limits) : m_p(bytes.data()), m_n(bytes.size()), m_limits(limits) {}

    // Validates the trailer first, because the later offset and reference reads rely on these
    // sizes and positions. Only when the whole offset table is known to lie before the trailer
    // does walk start on the objects.
    bool run(std::string* error)
    {
        constexpr size_t kHeader = 8, kTrailer = 32;
        // The smallest possible list is 41 bytes: header, trailer and at least one byte between
        // them. This also makes the trailer pointer below valid and keeps it clear of the header.
        if (m_n < kHeader + kTrailer + 1 || std::memcmp(m_p, "bplist00", kHeader) != 0)
            return fail(error, "not a binary property list (version 00)");
        // The fields used sit at fixed places in the 32 bytes: offset width at 6, reference width
        // at 7, then three 8-byte numbers for object count, top object and table position.
        const uint8_t* trailer = m_p + m_n - kTrailer;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        uint64_t top = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        auto validSize = [](uint8_t s) { return s == 1 || s == 2 || s == 4 || s == 8; };
        if (!validSize(m_offsetSize) || !validSize(m_refSize)) return fail(error, "bad integer sizes in the trailer");
        if (m_count == 0 || top >= m_count) return fail(error, "bad object count or top object");
        // Must precede walk, which allocates three arrays with one entry per object; otherwise a
        // tiny file could claim a huge count and exhaust memory.
        if (m_count > m_limits.maxNodes) return fail(error, "too many objects");
        // The lower bound leaves room for at least one object byte after the header. The upper
        // bound keeps the subtraction in the next test from wrapping.
        if (m_tableOffset < kHeader + 1 || m_tableOffset > m_n - kTrailer) return fail(error, "bad offset table position");
        // Dividing the room avoids the overflow that multiplying a huge count could cause. In a
        // 100-byte file the trailer starts at 68, so a table at 50 with 2-byte offsets has room
        // for (68 - 50) / 2 = 9 objects.
        if (m_count > (m_n - kTrailer - m_tableOffset) / m_offsetSize) return fail(error, "offset table runs past the trailer");
        // One-byte references can name 256 objects, two-byte ones 65536. Width 8 is left out
        // because shifting a 64-bit number by 64 is undefined.
        if (m_refSize < 8 && m_count > (uint64_t{1} << (8 * m_refSize))) return fail(error, "references too narrow for the object count");
        return walk(top, error);
    }

private:
    // kOpen means the object is on the current path from the top, so meeting it again is a cycle.
    // kDone means its entries in nodes and heights are final, so meeting it again is ordinary
    // sharing.
    enum : uint8_t { kUnseen, kOpen, kDone };
    struct Object {
        uint8_t marker = 0;
        uint64_t children = 0;  // references held: n for an array, 2n for a dictionary
        size_t refs = 0;        // where the references start
        bool isString = false;
        bool hasNul = false;    // a string holding a NUL character (libplist aborts on such keys)
    };
    // One container being walked. `next` is the index of the reference to handle next, and `nodes`
    // counts the container itself plus the values of the children finished so far.
    struct Frame {
        uint64_t index;
        Object object;
        uint64_t next = 0;
        uint64_t nodes = 1;
        uint64_t height = 1;  // container levels, this one included
    };

    // Reads the length that follows a marker whose low nibble is 0xF: an integer object.
    bool length(size_t pos, uint8_t nibble, uint64_t& count, size_t& payload, std::string* error) const
    {
        // A short length sits in the marker itself. The position lies before the offset table, so
        // the payload starts at the table at the latest, which is what fits needs.
        if (nibble != 0x0F) {
            count = nibble;
            payload = pos + 1;
            return true;
        }
        if (pos + 2 > m_tableOffset) return fail(error, "object runs past the offset table");
        uint8_t marker = m_p[pos + 1];
        // The length must be an integer object of 1, 2, 4 or 8 bytes. For 5F 11 01 00 the second
        // marker gives size 2, the count is 0x0100 = 256 and the payload starts at pos + 4.
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return fail(error, "bad length of an object");
        size_t size = size_t{1} << (marker & 0x0F);
        if (pos + 2 + size > m_tableOffset) return fail(error, "object runs past the offset table");
        count = readBigEndian(m_p + pos + 2, size);
        payload = pos + 2 + size;
        return true;
    }

    // Requires a payload start no later than the offset table, or the subtraction would wrap.
    // Dividing by the unit avoids overflow with a 64-bit count; a count of zero fits even when no
    // room is left.
    bool fits(size_t payload, uint64_t count, uint64_t unit, std::string* error) const
    {
        if (count > (m_tableOffset - payload) / unit) return fail(error, "object runs past the offset table");
        return true;
    }

    // libplist turns unpaired surrogates into nothing; they are refused instead.
    bool checkUtf16(size_t payload, uint64_t count, Object& out, std::string* error) const
    {
        // D83D followed by DE00 is accepted as one pair. D83D as the last unit gets 0 for its
        // successor and is refused, as is a DE00 that no high half precedes.
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t unit = readBigEndian(m_p + payload + 2 * i, 2);
            if (unit == 0) out.hasNul = true;
            if (unit >= 0xDC00 && unit <= 0xDFFF) return fail(error, "string is not valid UTF-16");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                uint64_t next = i + 1 < count ? readBigEndian(m_p + payload + 2 * (i + 1), 2) : 0;
                if (next < 0xDC00 || next > 0xDFFF) return fail(error, "string is not valid UTF-16");
                // Steps over the low half just matched; the next round would otherwise refuse it
                // as unpaired.
                ++i;
            }
        }
        return true;
    }

    // Requires index < m_count, which run checks for the top object and walk for each reference.
    // It checks that the object's own bytes end before the offset table but doesn't follow its
    // references; for a container it reports where they start and how many there are.
    bool describe(uint64_t index, Object& out, std::string* error) const
    {
        uint64_t offset = readBigEndian(m_p + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_tableOffset) return fail(error, "object offset out of range");
        size_t pos = static_cast<size_t>(offset);
        uint8_t marker = m_p[pos];
        uint8_t nibble = marker & 0x0F;
        // Resets all fields, so the string, NUL and child information of an earlier object can't
        // leak into this one.
        out = Object{};
        out.marker = marker;
        uint64_t count = 0;
        size_t payload = 0;
        switch (marker >> 4) {
        case 0x0:
            // 0x08 is false and 0x09 is true; the marker is the whole object, so there is no
            // payload to check.
            if (marker == 0x08 || marker == 0x09) return true;
            return fail(error, "unsupported object (null or fill)");
        case 0x1: {
            if (nibble > 4) return fail(error, "bad integer size");
            size_t size = size_t{1} << nibble;
            if (!fits(pos + 1, size, 1, error)) return false;
            // 16-byte integers hold unsigned values past the signed 64-bit range.
            if (size == 16 && (readBigEndian(m_p + pos + 1, 8) != 0 ||
                               readBigEndian(m_p + pos + 9, 8) > uint64_t(std::numeric_limits<int64_t>::max())))
                return fail(error, "integer out of range");
            return true;
        }
        case 0x2:
            if (nibble != 2 && nibble != 3) return fail(error, "bad real size");
            return fits(pos + 1, size_t{1} << nibble, 1, error);
        case 0x3:
            if (marker != 0x33) return fail(error, "bad date");
            return fits(pos + 1, 8, 1, error);
        case 0x4:
            return length(pos, nibble, count, payload, error) && fits(payload, count, 1, error);
        case 0x5:
            out.isString = true;
            if (!length(pos, nibble, count, payload, error) || !fits(payload, count, 1, error)) return false;
            // Only recorded, not refused: a NUL matters just for dictionary keys, and walk is the
            // one that knows whether the string is used as a key.
            out.hasNul = std::memchr(m_p + payload, 0, count) != nullptr;
            return true;
        case 0x6:
            out.isString = true;
            if (!length(pos, nibble, count, payload, error) || !fits(payload, count, 2, error)) return false;
            return checkUtf16(payload, count, out, error);
        case 0x8:
            // Writers use 1, 2, 4 or 8 bytes; libplist reads no other width reliably.
            if (nibble != 0 && nibble != 1 && nibble != 3 && nibble != 7) return fail(error, "bad UID size");
            return fits(pos + 1, uint64_t{nibble} + 1, 1, error);
        case 0xA:
            if (!length(pos, nibble, count, payload, error) || !fits(payload, count, m_refSize, error)) return false;
            out.children = count;
            out.refs = payload;
            return true;
        case 0xD:
            // Testing against half the room first keeps 2 * count from wrapping around to a small
            // number that fits would accept.
            if (!length(pos, nibble, count, payload, error) || count > (m_tableOffset - payload) / 2 ||
                !fits(payload, 2 * count, m_refSize, error))
                return fail(error, "object runs past the offset table");
            // The references are stored as n keys followed by n values; walk tells keys from
            // values by this order.
            out.children = 2 * count;
            out.refs = payload;
            return true;
        default:
            return fail(error, "unsupported object type");
        }
    }

    // Depth-first over the references with an explicit stack. Per object it records the number of
    // values its subtree unfolds into and its height in container levels, so an object shared by
    // many parents is examined once.
    bool walk(uint64_t top, std::string* error)
    {
        const uint64_t nodeCap = m_limits.maxNodes;
        std::vector<uint8_t> state(m_count, kUnseen);
        std::vector<uint32_t> nodes(m_count, 0);
        std::vector<uint32_t> heights(m_count, 0);
        std::vector<Frame> stack;

        Object topObject;
        if (!describe(top, topObject, error)) return false;
        // A lone scalar has no references to follow and counts as no container level, so it passes
        // even with a depth limit of 0.
        if (!isContainer(topObject)) return true;
        if (m_limits.maxDepth < 1) return fail(error, "nested too deeply");
        stack.push_back(Frame{top, topObject});
        state[top] = kOpen;

        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.object.children) {
                uint64_t i = frame.next++;
                uint64_t child = readBigEndian(m_p + frame.object.refs + i * m_refSize, m_refSize);
                if (child >= m_count) return fail(error, "reference out of range");
                // The first half of a dictionary's references are keys. With 3 entries there are 6
                // references: 0 to 2 are keys, 3 to 5 their values.
                bool isKey = (frame.object.marker >> 4) == 0xD && i < frame.object.children / 2;
                // Only an ancestor on the stack is open, so this catches loops of any length, an
                // array holding itself included, before they could make the walk endless.
                if (state[child] == kOpen) return fail(error, "cyclic reference");
                Object object;
                uint64_t childNodes = 1, childHeight = 0;
                if (state[child] == kDone) {
                    // A finished object normally needs no second look, but it may first have been
                    // met as a value, where its type didn't matter. As a key it is described again
                    // so that the string and NUL tests below have something to judge.
                    if (isKey && !describe(child, object, error)) return false;
                    childNodes = nodes[child];
                    childHeight = heights[child];
                } else if (!describe(child, object, error)) {
                    return false;
                }
                if (isKey && !object.isString) return fail(error, "dictionary key is not a string");
                if (isKey && object.hasNul) return fail(error, "dictionary key holds a NUL character");
                if (state[child] != kDone) {
                    if (isContainer(object)) {
                        // The stack size is the level of the current container, so the child would
                        // be one deeper. With a limit of 256 the 256th level is still pushed and
                        // the 257th refused.
                        if (stack.size() >= m_limits.maxDepth) return fail(error, "nested too deeply");
                        state[child] = kOpen;
                        // push_back may move the stack's storage and leave `frame` dangling, so
                        // the round must end right after it. The child's totals reach its parent
                        // when the child is popped.
                        stack.push_back(Frame{child, object});
                        continue;
                    }
                    state[child] = kDone;
                    nodes[child] = 1;
                }
                // A shared subtree isn't walked again, so its depth is worked out from where it is
                // met now. A subtree of height 10 passes below level 5, but below level 250 it
                // would reach 260 and break a limit of 256.
                if (stack.size() + childHeight > m_limits.maxDepth) return fail(error, "nested too deeply");
                // A shared child is added once per reference, which is how unfolding is measured.
                // An array holding one scalar twice counts 3, and an array holding that array
                // twice counts 7, though only three objects exist.
                frame.nodes += childNodes;
                if (childHeight + 1 > frame.height) frame.height = childHeight + 1;
                if (frame.nodes > nodeCap) return fail(error, "too many values");
                continue;
            }
            // Copied because pop_back destroys the frame the reference points to.
            Frame done = frame;
            stack.pop_back();
            state[done.index] = kDone;
            nodes[done.index] = static_cast<uint32_t>(done.nodes);
            heights[done.index] = static_cast<uint32_t>(done.height);
            if (!stack.empty()) {
                Frame& parent = stack.back();
                // The same bookkeeping as for a finished child above, delayed until the
                // container's own totals are known. The depth needs no test here, since each level
                // was tested when it was pushed.
                parent.nodes += done.nodes;
                if (done.height + 1 > parent.height) parent.height = done.height + 1;
                if (parent.nodes > nodeCap) return fail(error, "too many values");
            }
        }
        return true;
    }

    static bool isContainer(const Object& object)
    {
        uint8_t type = object.marker >> 4;
        return type == 0xA || type == 0xD;
    }

    const uint8_t* m_p;
    size_t m_n;
    const PropertyListLimits& m_limits;
    uint8_t m_offsetSize = 0;
    uint8_t m_refSize = 0;
    uint64_t m_count = 0;
    // End of the object area as well as start of the table: describe, length and fits measure
    // objects against it, so none can reach into the table or the trailer.
    uint64_t m_tableOffset = 0;
};

// A conservative scan of an XML list's element structure (libplist parses it afterwards): it
// bounds the nesting depth and the number of elements. Comments, CDATA sections, processing
// instructions and the document type are skipped whole.
bool checkXml(const Data& bytes, const PropertyListLimits& limits, std::string* error)
{
    const char* p = reinterpret_cast<const char*>(bytes.data());
    size_t n = bytes.size();
    auto startsWith = [&](size_t i, const char* s) {
        size_t len = std::strlen(s);
        return n - i >= len && std::memcmp(p + i, s, len) == 0;
    };
    auto find = [&](size_t from, const char* s) -> size_t {
        size_t len = std::strlen(s);
        for (size_t i = from; i + len <= n; ++i)
            if (std::memcmp(p + i, s, len) == 0) return i;
        return std::string::npos;
    };
    // `depth` is the number of elements open at this point; `elements` counts start tags and
    // self-closing tags over the whole document.
    size_t depth = 0, elements = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\0') return fail(error, "NUL byte in an XML property list");
        if (p[i] != '<') continue;
        const char* close = nullptr;
        if (startsWith(i, "<!--")) close = "-->";
        else if (startsWith(i, "<![CDATA[")) close = "]]>";
        else if (startsWith(i, "<?")) close = "?>";
        if (close) {
            size_t end = find(i + 2, close);
            if (end == std::string::npos) return fail(error, "unterminated XML markup");
            // Lands on the last character of the closing mark; the loop's own increment then moves
            // past it.
            i = end + std::strlen(close) - 1;
            continue;
        }
        // A tag (or the document type): up to the '>' outside quotes and brackets.
        bool endTag = startsWith(i, "</");
        bool declaration = startsWith(i, "<!");
        char quote = 0;
        int brackets = 0;
        size_t j = i + 1;
        for (; j < n; ++j) {
            char c = p[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                break;
            }
        }
        if (j >= n) return fail(error, "unterminated XML tag");
        if (endTag) {
            // An end tag without a start must not wrap the unsigned depth. Whether tags match by
            // name isn't examined here.
            if (depth > 0) --depth;
        } else if (!declaration) {
            // Keys and the <plist> element count as elements too, and a leaf value opens one level.
            if (++elements > 2 * limits.maxNodes + 1) return fail(error, "too many values");
            // A self-closing tag opens no level, and the short circuit leaves depth alone for it.
            // The 2 allows for <plist> around the containers and a leaf inside the deepest one:
            // with a limit of 1, <plist><array><string> reaches 3, which is still accepted.
            if (p[j - 1] != '/' && ++depth > limits.maxDepth + 2) return fail(error, "nested too deeply");
        }
        i = j;
    }
    return true;
}

// libplist answers dates only to the microsecond and drops the sign of instants within a second
// before 2001; its binary writer, though, stores the exact double, so that is read back instead.
double exactDate(plist_t node)
{
    // Writing a copy makes the date the only object of its own list. It therefore follows the
    // 8-byte header directly: marker 0x33 at byte 8, the double in bytes 9 to 16, hence the
    // minimum length of 17 below.
    PlistPtr copy(plist_copy(node));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(copy.get()), &bin, &length);
    double seconds = 0;
    bool found = false;
    if (bin && length >= 17 && static_cast<uint8_t>(bin[8]) == 0x33) {
        uint64_t raw = readBigEndian(reinterpret_cast<const uint8_t*>(bin) + 9, 8);
        // Copies the bits into the double; a cast would convert the integer's numeric value
        // instead.
        std::memcpy(&seconds, &raw, sizeof seconds);
        found = true;
    }
    if (bin) plist_to_bin_free(bin);
    if (!found) {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Fallback when no date was found in the written bytes. The microseconds take the sign of
        // the seconds, so -1 and 500000 give -1.5.
        seconds = sec + (sec < 0 ? -usec : usec) / 1e6;
    }
    return seconds;
}

// Recurses once per nesting level, with the root at depth 0. `out` is assigned only when the node
// converted completely, so after a failure it still holds what it held before.
bool toValue(plist_t node, size_t depth, Value& out, std::string* error)
{
    if (depth > kMaxConversionDepth) return fail(error, "nested too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = Value(b != 0);
        return true;
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; negative ones arrive in two's complement.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        out = Value(static_cast<int64_t>(u));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = Value(d);
        return true;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        if (!s) s = "";
        if (!isValidUtf8(s, length)) return fail(error, "string is not valid UTF-8");
        out = Value(std::string(s, length));
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* d = plist_get_data_ptr(node, &length);
        const auto* bytes = reinterpret_cast<const uint8_t*>(d);
        out = Value(d ? Data(bytes, bytes + length) : Data());
        return true;
    }
    case PLIST_DATE:
        out = Value(Date::fromReference(exactDate(node)));
        return true;
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        // The value model has no UID kind, so the number travels as a one-entry dictionary that
        // toNode turns back into a UID.
        out = Value(Dictionary{{kUidKey, Value(static_cast<int64_t>(uid))}});
        return true;
    }
    case PLIST_ARRAY: {
        Array array;
        uint32_t size = plist_array_get_size(node);
        array.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            Value item;
            if (!toValue(plist_array_get_item(node, i), depth + 1, item, error)) return false;
            array.push_back(std::move(item));
        }
        out = Value(std::move(array));
        return true;
    }
    case PLIST_DICT: {
        Dictionary dictionary;
        plist_dict_iter it = nullptr;
        // The iterator and the key strings are allocated by libplist and belong to the caller. The
        // loop is therefore left by break, not return, so that the iterator is freed on failure
        // too.
        plist_dict_new_iter(node, &it);
        bool ok = true;
        while (it) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item means the entries are used up; it is the normal way out of the loop.
            if (!item) {
                std::free(key);
                break;
            }
            std::string name = key ? key : "";
            // Freed as soon as it is copied, so the failure exits below have no key to release.
            std::free(key);
            Value value;
            if (!isValidUtf8(name.data(), name.size())) {
                ok = fail(error, "dictionary key is not valid UTF-8");
                break;
            }
            if (!toValue(item, depth + 1, value, error)) {
                ok = false;
                break;
            }
            // If a key turns up again, the later value replaces the earlier one.
            dictionary.insert_or_assign(std::move(name), std::move(value));
        }
        std::free(it);
        if (!ok) return false;
        out = Value(std::move(dictionary));
        return true;
    }
    default:
        return fail(error, "unsupported property-list node");
    }
}

// The kind is tested before the number is read. Only 0 to 4294967295 qualifies: a dictionary with
// -1 or 4294967296 under this key is written as an ordinary dictionary.
bool isUidReference(const Dictionary& dictionary)
{
    if (dictionary.size() != 1) return false;
    auto it = dictionary.find(kUidKey);
    if (it == dictionary.end() || it->second.kind() != Value::Kind::Integer) return false;
    int64_t v = it->second.toInt64();
    return v >= 0 && v <= int64_t{0xFFFFFFFF};
}

// libplist takes strings and keys as NUL-terminated text, so "ab", NUL, "cd" would be stored as
// "ab" without notice. `what` names the offending part in the message.
bool checkText(const std::string& s, const char* what, std::string* error)
{
    if (s.find('\0') != std::string::npos) return fail(error, format("%s holds a NUL character", what));
    if (!isValidUtf8(s.data(), s.size())) return fail(error, format("%s is not valid UTF-8", what));
    return true;
}

// Builds the tree bottom-up. A finished child is released into its parent, which then owns it;
// until the root is returned, the PlistPtr at each level frees the partial tree if something
// inside fails.
PlistPtr toNode(const Value& value, size_t depth, std::string* error)
{
    if (depth > kMaxConversionDepth) {
        fail(error, "nested too deeply");
        return nullptr;
    }
    switch (value.kind()) {
    case Value::Kind::Null:
        fail(error, "null has no property-list form");
        return nullptr;
    case Value::Kind::Bool: return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case Value::Kind::Integer: return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toInt64())));
    case Value::Kind::Real: return PlistPtr(plist_new_real(value.toDouble()));
    case Value::Kind::String:
        if (!checkText(*value.string(), "string", error)) return nullptr;
        return PlistPtr(plist_new_string(value.string()->c_str()));
    case Value::Kind::Data: {
        // An empty vector's data() may be null, so the address of a real byte is passed along with
        // length 0.
        static const char kEmpty = 0;
        const Data& d = *value.data();
        return PlistPtr(plist_new_data(d.empty() ? &kEmpty : reinterpret_cast<const char*>(d.data()), d.size()));
    }
    case Value::Kind::Date: {
        double s = value.date()->sinceReference();
        // NaN would slip through both comparisons, hence the isfinite test. The strict bounds keep
        // the cast to int32_t below in range.
        if (!std::isfinite(s) || s <= double(std::numeric_limits<int32_t>::min()) || s >= double(std::numeric_limits<int32_t>::max())) {
            fail(error, "date out of the range a property list can hold");
            return nullptr;
        }
        // Rounding toward zero gives both parts the same sign: -1.25 becomes -1 second and -250000
        // microseconds, which add up to the original.
        auto sec = static_cast<int32_t>(std::trunc(s));
        auto usec = static_cast<int32_t>(std::llround((s - sec) * 1e6));
        return PlistPtr(plist_new_date(sec, usec));
    }
    case Value::Kind::Array: {
        PlistPtr array(plist_new_array());
        for (const Value& item : *value.array()) {
            PlistPtr child = toNode(item, depth + 1, error);
            if (!child) return nullptr;
            plist_array_append_item(static_cast<plist_t>(array.get()), child.release());
        }
        return array;
    }
    case Value::Kind::Dictionary: {
        const Dictionary& dictionary = *value.dictionary();
        // Must be asked before a dictionary node is made, since a UID is a node type of its own
        // and not a dictionary with a special entry.
        if (isUidReference(dictionary))
            return PlistPtr(plist_new_uid(static_cast<uint64_t>(dictionary.begin()->second.toInt64())));
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : dictionary) {
            if (!checkText(key, "dictionary key", error)) return nullptr;
            PlistPtr child = toNode(item, depth + 1, error);
            if (!child) return nullptr;
            plist_dict_set_item(static_cast<plist_t>(dict.get()), key.c_str(), child.release());
        }
        return dict;
    }
    }
    // Reached only by a kind that has no case above; the switch has no default.
    fail(error, "unknown value kind");
    return nullptr;
}

}  // namespace

std::optional<Value> PropertyList::fromData(const Data& bytes, std::string* error, const PropertyListLimits& limits,
                                            Format* formatOut)
{
    // libplist takes lengths as 32-bit numbers, so that bound holds even if the caller's limit is
    // higher; the casts below would otherwise cut the size.
    if (bytes.size() > limits.maxBytes || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        fail(error, format("property list of %zu bytes exceeds the limit of %zu", bytes.size(), limits.maxBytes));
        return std::nullopt;
    }
    // Only the first six bytes choose the path; BinaryCheck tests the version. A list of another
    // binary version thus fails there and isn't tried as XML, while input without this prefix,
    // empty input included, goes down the XML path.
    bool binary = bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0;
    plist_t root = nullptr;
    if (binary) {
        if (!BinaryCheck(bytes, limits).run(error)) return std::nullopt;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    } else {
        if (!checkXml(bytes, limits, error)) return std::nullopt;
        // The parser gets a NUL-terminated copy so that no scan can run past the end.
        std::string text(bytes.begin(), bytes.end());
        plist_from_xml(text.c_str(), static_cast<uint32_t>(text.size()), &root);
    }
    // Takes ownership before anything can return, so the tree is freed on each path below. A null
    // root is fine, as the deleter isn't run for it.
    PlistPtr owner(root);
    if (!root) {
        fail(error, binary ? "malformed binary property list" : "malformed XML property list");
        return std::nullopt;
    }
    Value value;
    if (!toValue(root, 0, value, error)) return std::nullopt;
    // Set only on success; after a failure the caller's variable is unchanged.
    if (formatOut) *formatOut = binary ? Format::Binary : Format::Xml;
    return value;
}

// The bytes are copied out of libplist's buffer, which is then released with the function that
// belongs to the writer used. If toNode fails, its reason is already in *error.
std::optional<Data> PropertyList::toData(const Value& value, Format format, std::string* error)
{
    PlistPtr root = toNode(value, 0, error);
    if (!root) return std::nullopt;
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) plist_to_bin(static_cast<plist_t>(root.get()), &bytes, &length);
    else plist_to_xml(static_cast<plist_t>(root.get()), &bytes, &length);
    if (!bytes) {
        fail(error, "libplist could not write the property list");
        return std::nullopt;
    }
    Data out(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
    if (format == Format::Binary) plist_to_bin_free(bytes);
    else plist_to_xml_free(bytes);
    return out;
}

std::optional<Value> PropertyList::readFile(const std::string& path, std::string* error, const PropertyListLimits& limits,
                                            Format* formatOut)
{
    FileError fileError;
    // The fe:: is needed: inside this class the plain name would find PropertyList::readFile.
    std::optional<Data> bytes = fe::readFile(path, limits.maxBytes, &fileError);
    if (!bytes) {
        fail(error, fileError.message);
        return std::nullopt;
    }
    // Collected separately so that the path can be put in front of it before it reaches the
    // caller.
    std::string reason;
    std::optional<Value> value = fromData(*bytes, &reason, limits, formatOut);
    if (!value) fail(error, format("%s: %s", path.c_str(), reason.c_str()));
    return value;
}

bool PropertyList::writeFile(const std::string& path, const Value& value, Format format, std::string* error)
{
    // The conversion is finished before the file is touched, so a value that has no property-list
    // form leaves an existing file as it was.
    std::optional<Data> bytes = toData(value, format, error);
    if (!bytes) return false;
    FileError fileError;
    if (!writeFileAtomically(path, *bytes, &fileError, 0600)) return fail(error, fileError.message);
    return true;
}

}  // namespace fe
