/*
 * Makes 8-byte record identifiers by joining a machine number, a running counter and the local
 * time in seconds. The machine number is a checksum of a network interface's address, read from
 * small text files under the platform's directory. One mutex covers the random engine, the counter
 * and the clock state, and the public methods that use them lock it first. The first identifier
 * seeds the engine; the counter's start and, without an interface, the machine number are then
 * drawn from it in that order.
 */
#include "TLUidGenerator.h"

#include <time.h>

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>

#include "FeCalendar.h"
#include "FeDate.h"
#include "TLUid.h"

namespace {

constexpr uint16_t kMachineCrcStart = 0x0DE5;
constexpr uint32_t kSequenceValues = 65536;
constexpr unsigned long kLoopbackFlag = 0x8;  // IFF_LOOPBACK
constexpr long kLoopbackType = 772;           // ARPHRD_LOOPBACK

uint32_t bootTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // Whole seconds and the fraction are scaled separately, so 2.5 seconds gives 120 + 30 = 150.
    // The cast keeps the low 32 bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 60 + static_cast<uint64_t>(ts.tv_nsec) * 60 / 1000000000);
}

std::optional<std::string> readLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

std::optional<long> readNumber(const std::filesystem::path& path, int base)
{
    const auto line = readLine(path);
    if (!line) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(line->c_str(), &end, base);
    // Text without leading digits counts as no number; anything after the digits is ignored.
    if (end == line->c_str()) return std::nullopt;
    return value;
}

// "aa:bb:cc:dd:ee:ff"; as many bytes as parse, the rest stay zero.
std::array<uint8_t, 6> parseAddress(const std::string& text)
{
    std::array<uint8_t, 6> address{};
    size_t pos = 0;
    for (uint8_t& byte : address) {
        // Each byte takes three characters, separator included: "00:1a" fills two bytes and stops
        // at position 6.
        if (pos + 2 > text.size()) break;
        char* end = nullptr;
        const std::string pair = text.substr(pos, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) break;
        byte = static_cast<uint8_t>(value);
        pos += 3;
    }
    return address;
}

enum class InterfaceQuery { Unreadable, NoInterface, Found };

InterfaceQuery firstInterfaceAddress(const std::string& netDirectory, std::array<uint8_t, 6>& address)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(netDirectory, error);
    if (error) return InterfaceQuery::Unreadable;
    long bestIndex = LONG_MAX;
    std::optional<fs::path> best;
    for (const fs::directory_entry& entry : entries) {
        const fs::path dir = entry.path();
        const auto index = readNumber(dir / "ifindex", 10);
        if (!index) continue;
        const auto flags = readNumber(dir / "flags", 16);
        const auto type = readNumber(dir / "type", 10);
        // A missing flags or type file does not rule an interface out, while either one alone can
        // mark it as loopback, as flags 0x9 does.
        if ((flags && (*flags & kLoopbackFlag)) || (type && *type == kLoopbackType)) continue;
        // Directory order is unspecified, so the lowest index decides and not the first entry met.
        if (*index < bestIndex) {
            bestIndex = *index;
            best = dir;
        }
    }
    if (!best) return InterfaceQuery::NoInterface;
    address = parseAddress(readLine(*best / "address").value_or(""));
    return InterfaceQuery::Found;
}

}  // namespace

TLUidGenerator::Platform TLUidGenerator::systemPlatform()
{
    Platform platform;
    platform.tickCount = bootTicks;
    return platform;
}

TLUidGenerator& TLUidGenerator::shared()
{
    static TLUidGenerator generator;
    return generator;
}

TLUidGenerator::TLUidGenerator() : TLUidGenerator(systemPlatform()) {}

TLUidGenerator::TLUidGenerator(Platform platform) : m_platform(std::move(platform))
{
    if (!m_platform.tickCount) m_platform.tickCount = bootTicks;
}

void TLUidGenerator::create(uint8_t* dest)
{
    std::lock_guard lock(m_mutex);
    // Seeded once even when the tick count reads 0: seeding again would restart the sequence
    // at the same value and repeat UIDs within the second.
    if (!m_seeded) {
        // A random start is 0 to 65534 and the counter steps before use, so the first identifier
        // then carries 1 to 65535.
        m_random.seed(m_platform.tickCount());
        m_seeded = true;
        m_sequenceNum = m_platform.sequenceStart ? *m_platform.sequenceStart
                                                 : static_cast<uint16_t>(m_random() % 65535);
    }
    // Zero means not yet known, so an unreadable interface list is tried again on the next call.
    // This must follow the seeding, since the fallback draws a random number.
    if (m_machineId == 0) m_machineId = machineSpecificCrcLocked();
    ++m_sequenceNum;

    const int64_t now = fe::Calendar::localSecondsSince1904(fe::Date::now());
    // With 65,536 made at second 1000, the next is stamped 1001 even if the clock still reads
    // 1000. When the clock reaches 1001 the count goes on, because 1001 is not later than the
    // stored second.
    if (now > m_lastSeconds) {
        m_lastSeconds = now;
        m_madeInLastSecond = 0;
    } else if (m_madeInLastSecond >= kSequenceValues) {
        ++m_lastSeconds;
        m_madeInLastSecond = 0;
    }
    ++m_madeInLastSecond;
    const auto seconds = static_cast<uint32_t>(m_lastSeconds);

    dest[0] = static_cast<uint8_t>(m_machineId >> 8);
    dest[1] = static_cast<uint8_t>(m_machineId);
    dest[2] = static_cast<uint8_t>(m_sequenceNum >> 8);
    dest[3] = static_cast<uint8_t>(m_sequenceNum);
    dest[4] = static_cast<uint8_t>(seconds >> 24);
    dest[5] = static_cast<uint8_t>(seconds >> 16);
    dest[6] = static_cast<uint8_t>(seconds >> 8);
    dest[7] = static_cast<uint8_t>(seconds);
}

uint16_t TLUidGenerator::machineSpecificCrc()
{
    std::lock_guard lock(m_mutex);
    return machineSpecificCrcLocked();
}

// The caller must hold the mutex. It is not recursive, so create() comes here and not through the
// public method.
uint16_t TLUidGenerator::machineSpecificCrcLocked()
{
    std::array<uint8_t, 6> address{};
    switch (firstInterfaceAddress(m_platform.netDirectory, address)) {
    case InterfaceQuery::Unreadable: return 0;
    case InterfaceQuery::NoInterface: return static_cast<uint16_t>(m_random() & 0xFFFF);
    case InterfaceQuery::Found: break;
    }
    return Crc16CalcBlock(address.data(), static_cast<uint16_t>(address.size()), kMachineCrcStart);
}

void TLUidGenerator::randomNumberInit(uint32_t seed)
{
    // Leaves m_seeded alone, so a first create() after this call still reseeds from the tick
    // count.
    std::lock_guard lock(m_mutex);
    m_random.seed(seed);
}

uint32_t TLUidGenerator::randomNumber()
{
    std::lock_guard lock(m_mutex);
    return static_cast<uint32_t>(m_random());
}
