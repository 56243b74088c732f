/*
 * Makes, compares, converts and prints UIDs, and offers the CRC and random number helpers beside
 * them. The raw-pointer functions work on exactly kUidLength bytes, which the caller must provide,
 * and several CUID overloads simply pass their storage on to them. New UIDs, the machine CRC and
 * random numbers come from the one shared TLUidGenerator, while the rest keeps no state. Stored
 * data of another length is fitted to the fixed size on the way in.
 */
#include "TLUid.h"

#include <algorithm>
#include <cstring>

#include "TLUidGenerator.h"

namespace {

// Has an entry for each value of a byte, the index that Crc16CalcBlock forms. Changing one entry
// changes the CRCs computed through it, which then no longer match earlier results.
constexpr uint16_t kCcittTable[256] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50a5, 0x60c6, 0x70e7, 0x8108, 0x9129, 0xa14a, 0xb16b, 0xc18c, 0xd1ad,
    0xe1ce, 0xf1ef, 0x1231, 0x0210, 0x3273, 0x2252, 0x52b5, 0x4294, 0x72f7, 0x62d6, 0x9339, 0x8318, 0xb37b, 0xa35a,
    0xd3bd, 0xc39c, 0xf3ff, 0xe3de, 0x2462, 0x3443, 0x0420, 0x1401, 0x64e6, 0x74c7, 0x44a4, 0x5485, 0xa56a, 0xb54b,
    0x8528, 0x9509, 0xe5ee, 0xf5cf, 0xc5ac, 0xd58d, 0x3653, 0x2672, 0x1611, 0x0630, 0x76d7, 0x66f6, 0x5695, 0x46b4,
    0xb75b, 0xa77a, 0x9719, 0x8738, 0xf7df, 0xe7fe, 0xd79d, 0xc7bc, 0x48c4, 0x58e5, 0x6886, 0x78a7, 0x0840, 0x1861,
    0x2802, 0x3823, 0xc9cc, 0xd9ed, 0xe98e, 0xf9af, 0x8948, 0x9969, 0xa90a, 0xb92b, 0x5af5, 0x4ad4, 0x7ab7, 0x6a96,
    0x1a71, 0x0a50, 0x3a33, 0x2a12, 0xdbfd, 0xcbdc, 0xfbbf, 0xeb9e, 0x9b79, 0x8b58, 0xbb3b, 0xab1a, 0x6ca6, 0x7c87,
    0x4ce4, 0x5cc5, 0x2c22, 0x3c03, 0x0c60, 0x1c41, 0xedae, 0xfd8f, 0xcdec, 0xddcd, 0xad2a, 0xbd0b, 0x8d68, 0x9d49,
    0x7e97, 0x6eb6, 0x5ed5, 0x4ef4, 0x3e13, 0x2e32, 0x1e51, 0x0e70, 0xff9f, 0xefbe, 0xdfdd, 0xcffc, 0xbf1b, 0xaf3a,
    0x9f59, 0x8f78, 0x9188, 0x81a9, 0xb1ca, 0xa1eb, 0xd10c, 0xc12d, 0xf14e, 0xe16f, 0x1080, 0x00a1, 0x30c2, 0x20e3,
    0x5004, 0x4025, 0x7046, 0x6067, 0x83b9, 0x9398, 0xa3fb, 0xb3da, 0xc33d, 0xd31c, 0xe37f, 0xf35e, 0x02b1, 0x1290,
    0x22f3, 0x32d2, 0x4235, 0x5214, 0x6277, 0x7256, 0xb5ea, 0xa5cb, 0x95a8, 0x8589, 0xf56e, 0xe54f, 0xd52c, 0xc50d,
    0x34e2, 0x24c3, 0x14a0, 0x0481, 0x7466, 0x6447, 0x5424, 0x4405, 0xa7db, 0xb7fa, 0x8799, 0x97b8, 0xe75f, 0xf77e,
    0xc71d, 0xd73c, 0x26d3, 0x36f2, 0x0691, 0x16b0, 0x6657, 0x7676, 0x4615, 0x5634, 0xd94c, 0xc96d, 0xf90e, 0xe92f,
    0x99c8, 0x89e9, 0xb98a, 0xa9ab, 0x5844, 0x4865, 0x7806, 0x6827, 0x18c0, 0x08e1, 0x3882, 0x28a3, 0xcb7d, 0xdb5c,
    0xeb3f, 0xfb1e, 0x8bf9, 0x9bd8, 0xabbb, 0xbb9a, 0x4a75, 0x5a54, 0x6a37, 0x7a16, 0x0af1, 0x1ad0, 0x2ab3, 0x3a92,
    0xfd2e, 0xed0f, 0xdd6c, 0xcd4d, 0xbdaa, 0xad8b, 0x9de8, 0x8dc9, 0x7c26, 0x6c07, 0x5c64, 0x4c45, 0x3ca2, 0x2c83,
    0x1ce0, 0x0cc1, 0xef1f, 0xff3e, 0xcf5d, 0xdf7c, 0xaf9b, 0xbfba, 0x8fd9, 0x9ff8, 0x6e17, 0x7e36, 0x4e55, 0x5e74,
    0x2e93, 0x3eb2, 0x0ed1, 0x1ef0,
};

}  // namespace

void UID_Create(uint8_t* dest) { TLUidGenerator::shared().create(dest); }
void UID_Create(CUID& dest) { UID_Create(dest.data()); }

fe::Data UID_CreateAsData()
{
    CUID uid;
    UID_Create(uid);
    return fe::Data(uid.begin(), uid.end());
}

// memmove allows source and destination to overlap, which memcpy would not.
void UID_Copy(uint8_t* dest, const uint8_t* source) { std::memmove(dest, source, kUidLength); }
void UID_Copy(CUID& dest, const CUID& source) { dest = source; }

bool UID_Equal(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, kUidLength) == 0; }
bool UID_Equal(const CUID& a, const CUID& b) { return a == b; }

bool UID_IsNil(const uint8_t* uid)
{
    return std::all_of(uid, uid + kUidLength, [](uint8_t b) { return b == 0; });
}
bool UID_IsNil(const CUID& uid) { return UID_IsNil(uid.data()); }

void UID_SetToNil(uint8_t* uid) { std::memset(uid, 0, kUidLength); }
void UID_SetToNil(CUID& uid) { uid.fill(0); }

// Looks only at the first six bytes, so the nil UID counts as well known too. Code that must tell
// them apart has to ask UID_IsNil first.
bool UID_IsWellKnown(const uint8_t* uid)
{
    return std::all_of(uid, uid + 6, [](uint8_t b) { return b == 0; });
}
bool UID_IsWellKnown(const CUID& uid) { return UID_IsWellKnown(uid.data()); }

fe::Data UID_ToData(const uint8_t* uid) { return fe::Data(uid, uid + kUidLength); }
fe::Data UID_ToData(const CUID& uid) { return fe::Data(uid.begin(), uid.end()); }

// Null data gives the nil UID, shorter data leaves zeros at the end, and longer data is cut off at
// kUidLength. The destination is cleared first, so data must not lie in the same memory.
void UID_CopyFromData(uint8_t* dest, const fe::Data* data)
{
    UID_SetToNil(dest);
    if (data) std::memcpy(dest, data->data(), std::min(data->size(), kUidLength));
}
void UID_CopyFromData(uint8_t* dest, const fe::Data& data) { UID_CopyFromData(dest, &data); }
void UID_CopyFromData(CUID& dest, const fe::Data* data) { UID_CopyFromData(dest.data(), data); }
void UID_CopyFromData(CUID& dest, const fe::Data& data) { UID_CopyFromData(dest.data(), &data); }

// Stores the id with its high byte first whatever the machine's byte order: 0x0102 puts 0x01 in
// byte 6 and 0x02 in byte 7. The other bytes are zero, which is what UID_IsWellKnown tests for.
void UID_SetWellKnown(uint8_t* dest, uint16_t id)
{
    UID_SetToNil(dest);
    dest[6] = static_cast<uint8_t>(id >> 8);
    dest[7] = static_cast<uint8_t>(id);
}

CUID UID_WellKnown(uint16_t id)
{
    CUID uid;
    UID_SetWellKnown(uid.data(), id);
    return uid;
}

fe::Data UID_WellKnownAsData(uint16_t id) { return UID_ToData(UID_WellKnown(id)); }

// Writes two hex digits a byte with a space after each four bytes, so the eight bytes 00 00 00 00
// 00 00 01 02 give "<00000000 00000102>". Data of any length is accepted, and empty data gives
// "<>".
std::string UID_Description(const fe::Data& uid)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "<";
    for (size_t i = 0; i < uid.size(); ++i) {
        if (i > 0 && i % 4 == 0) text += ' ';
        text += kHex[uid[i] >> 4];
        text += kHex[uid[i] & 0x0f];
    }
    return text + ">";
}

uint16_t GetMachineSpecificCrc() { return TLUidGenerator::shared().machineSpecificCrc(); }

// Passing the result as the next start continues a CRC over several blocks, which is also how to
// cover more than the 65535 bytes that length can express. A length of 0 returns start.
uint16_t Crc16CalcBlock(const void* bytes, uint16_t length, uint16_t start)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint16_t crc = start;
    // The high byte of the CRC combined with the next byte stays within 0 to 255, so it always
    // fits the table. From 0, the byte 0x01 picks entry 1 and gives 0x1021; a following 0x00 picks
    // entry 0x10, and 0x2100 ^ 0x1231 gives 0x3331.
    for (uint16_t i = 0; i < length; ++i) crc = static_cast<uint16_t>((crc << 8) ^ kCcittTable[(crc >> 8) ^ p[i]]);
    return crc;
}

// Seeds the same shared generator that RandomNumber draws from.
void RandomNumberInit(uint32_t seed) { TLUidGenerator::shared().randomNumberInit(seed); }

uint32_t RandomNumber() { return TLUidGenerator::shared().randomNumber(); }
