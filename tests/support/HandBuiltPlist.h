/*
 * Writes the binary plist format from hand-made pieces. The static functions each encode one
 * object, add() collects the encodings, and build() puts header, objects, offset table and trailer
 * together. An object refers to others by the index that add() answers, and nothing checks those
 * indexes, so a reference may point at itself or past the end.
 */
#pragma once

// Builds binary property lists ("bplist00") object by object, so that tests can make exactly the
// bytes they need, including broken ones: bad references, cycles, shared objects, odd sizes.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FeValue.h"

namespace fe::test {

class HandBuiltPlist {
public:
    // Appends an object's bytes; answers its index.
    size_t add(const Data& object)
    {
        // Indexes count from 0 in the order of adding, so a container can name an object that is
        // added later.
        m_objects.push_back(object);
        return m_objects.size() - 1;
    }

    // The whole list. refSize is the width of references in arrays and dictionaries; the trailer's
    // fields can be overridden to make broken files.
    Data build(uint64_t top = 0, uint8_t refSize = 1) const
    {
        Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint64_t> offsets;
        for (const Data& object : m_objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        uint64_t table = out.size();
        // The table starts after every object, so a width that holds its position holds each
        // offset: a table at 10 takes 1 byte, one at 300 takes 2.
        uint8_t offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
        for (uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
        // The trailer is 32 bytes: 6 zeros, two widths, then three 8-byte numbers. One 2-byte
        // object gives 8 + 2 + 1 + 32 = 43 bytes.
        out.insert(out.end(), 6, 0);
        out.push_back(offsetSize);
        // Goes into the trailer only; array() and dictionary() must be given the same width for a
        // readable file.
        out.push_back(refSize);
        appendBigEndian(out, m_objects.size(), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, table, 8);
        return out;
    }

    // Takes the shortest width: 200 gives 10 C8, 300 gives 11 01 2C. Negative values need the
    // 8-byte form, the signed one.
    static Data integer(int64_t v)
    {
        Data out;
        if (v >= 0 && v < 0x100) {
            out.push_back(0x10);
            appendBigEndian(out, uint64_t(v), 1);
        } else if (v >= 0 && v < 0x10000) {
            out.push_back(0x11);
            appendBigEndian(out, uint64_t(v), 2);
        } else if (v >= 0 && v < 0x100000000) {
            out.push_back(0x12);
            appendBigEndian(out, uint64_t(v), 4);
        } else {
            out.push_back(0x13);
            appendBigEndian(out, uint64_t(v), 8);
        }
        return out;
    }
    static Data real(double v)
    {
        uint64_t raw;
        // Copies the bits of the double, since the format stores its IEEE pattern: 1.0 gives 23 3F
        // F0 and six zeros.
        std::memcpy(&raw, &v, 8);
        Data out{0x23};
        appendBigEndian(out, raw, 8);
        return out;
    }
    static Data boolean(bool v) { return Data{uint8_t(v ? 0x09 : 0x08)}; }
    static Data ascii(const std::string& s)
    {
        Data out = header(0x50, s.size());
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }
    static Data utf16(const std::u16string& s)
    {
        // The count is in 16-bit units, not bytes; a surrogate pair counts as two.
        Data out = header(0x60, s.size());
        for (char16_t c : s) appendBigEndian(out, c, 2);
        return out;
    }
    static Data bytes(const Data& d)
    {
        Data out = header(0x40, d.size());
        out.insert(out.end(), d.begin(), d.end());
        return out;
    }
    static Data uid(uint64_t v)
    {
        // The low half of the marker is the byte count less one: 300 gives 83 00 00 01 2C.
        if (v < 0x100) return Data{0x80, uint8_t(v)};
        Data out{0x83};
        appendBigEndian(out, v, 4);
        return out;
    }
    static Data array(const std::vector<uint64_t>& refs, uint8_t refSize = 1)
    {
        Data out = header(0xA0, refs.size());
        for (uint64_t r : refs) appendBigEndian(out, r, refSize);
        return out;
    }
    static Data dictionary(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& values, uint8_t refSize = 1)
    {
        // The count comes from the keys alone. All key references come first, then all values.
        Data out = header(0xD0, keys.size());
        for (uint64_t r : keys) appendBigEndian(out, r, refSize);
        for (uint64_t r : values) appendBigEndian(out, r, refSize);
        return out;
    }

    static void appendBigEndian(Data& out, uint64_t v, size_t size)
    {
        // Highest byte first: 300 in 2 bytes gives 01 2C. Bits above `size` bytes are dropped.
        for (size_t i = size; i-- > 0;) out.push_back(uint8_t(v >> (8 * i)));
    }

private:
    static Data header(uint8_t type, size_t count)
    {
        // Counts to 14 fit in the marker. 15 there means that an integer object with the count
        // follows: an array of 15 starts AF 10 0F.
        if (count < 15) return Data{uint8_t(type | count)};
        Data out{uint8_t(type | 0x0F)};
        Data length = integer(int64_t(count));
        out.insert(out.end(), length.begin(), length.end());
        return out;
    }

    std::vector<Data> m_objects;
};

}  // namespace fe::test
