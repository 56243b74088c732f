#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>

// The state behind new record identifiers: machine number, sequence counter and the Mersenne
// Twister seeded from the tick count. The process uses one (shared(), through UID_Create and the
// other free functions); tests make their own with a fake platform.
//
// A UID is unique within the process: the sequence number tells apart the UIDs of one second,
// and when 65,536 have been made in one second the seconds field moves on to the next one. The
// field never goes backwards, so a clock set back (the end of summer time included) holds it at
// its last value until the clock catches up. Calls are serialised by a mutex, though records
// are made on the main thread only.
class TLUidGenerator {
public:
    struct Platform {
        // Sixtieths of a second since start-up: the seed of the random generator.
        std::function<uint32_t()> tickCount;
        // Where the network interfaces are listed, one folder each with "ifindex", "flags" and
        // "address".
        std::string netDirectory = "/sys/class/net";
        // When set, the sequence starts here instead of at a random value.
        std::optional<uint16_t> sequenceStart;
    };

    // CLOCK_BOOTTIME for the ticks and the real /sys/class/net.
    static Platform systemPlatform();
    static TLUidGenerator& shared();

    TLUidGenerator();
    explicit TLUidGenerator(Platform platform);
    TLUidGenerator(const TLUidGenerator&) = delete;
    TLUidGenerator& operator=(const TLUidGenerator&) = delete;

    // Writes 8 bytes; the seconds come from fe::Date::now() on the local clock.
    void create(uint8_t* dest);

    // The CRC (start 0x0DE5) of the hardware address of the first non-loopback interface in
    // ifindex order; the low 16 bits of the next random number when there is none; 0 when the
    // interface list cannot be read. A missing or short address counts as zeros.
    uint16_t machineSpecificCrc();

    void randomNumberInit(uint32_t seed);
    uint32_t randomNumber();

private:
    uint16_t machineSpecificCrcLocked();

    Platform m_platform;
    std::mutex m_mutex;
    std::mt19937 m_random;  // default-seeded with 5489, as the reference generator
    bool m_seeded = false;
    uint16_t m_machineId = 0;
    uint16_t m_sequenceNum = 0;
    int64_t m_lastSeconds = -1;
    uint32_t m_madeInLastSecond = 0;
};
