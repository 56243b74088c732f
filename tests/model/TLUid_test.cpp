/*
 * Builds up from the CRC and the random numbers to the machine number, whole uids and the helper
 * functions on them. A uid holds the machine number in bytes 0 and 1, a sequence number in bytes 2
 * and 3 and local seconds since 1904 in bytes 4 to 7, high byte first. Several tests write a fake
 * interface directory, hand its path to a generator and take the resulting uids apart with
 * sequenceOf() and secondsOf(). Where exact seconds matter, a manual clock is set before the first
 * uid is made.
 */
#include "TLUid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "FeCalendar.h"
#include "FeDate.h"
#include "TempFolder.h"
#include "TLUidGenerator.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for /sys/class/net in a private temporary folder.
class FakeNetDirectory {
public:
    // The temporary streams close at the end of their statements, so the text is on disk before a
    // generator reads it. An empty address still leaves a file, holding just a newline.
    void add(const std::string& name, int index, const std::string& flags, const std::string& address)
    {
        const fs::path dir = fs::path(m_folder.path()) / name;
        fs::create_directories(dir);
        std::ofstream(dir / "ifindex") << index << "\n";
        std::ofstream(dir / "flags") << flags << "\n";
        std::ofstream(dir / "address") << address << "\n";
    }
    const std::string& path() const { return m_folder.path(); }

private:
    fe::test::TempFolder m_folder{"uid-net"};
};

// Without a sequenceStart a test cannot know the first sequence number, so such tests only compare
// sequences with each other.
TLUidGenerator::Platform platform(const std::string& netDirectory, std::optional<uint16_t> sequenceStart = {})
{
    TLUidGenerator::Platform p;
    p.tickCount = [] { return 12345u; };
    p.netDirectory = netDirectory;
    p.sequenceStart = sequenceStart;
    return p;
}

// create() writes into a plain byte buffer, so the CUID itself has to provide the eight bytes.
CUID make(TLUidGenerator& generator)
{
    CUID uid;
    generator.create(uid.data());
    return uid;
}

// High byte first: bytes 0x12 and 0x34 read as 0x1234.
uint16_t sequenceOf(const CUID& uid) { return static_cast<uint16_t>(uid[2] << 8 | uid[3]); }
uint32_t secondsOf(const CUID& uid)
{
    // The top byte needs the cast: 3793780800, used below, has 0xE2 there, and shifting a promoted
    // int by 24 would reach its sign bit.
    return static_cast<uint32_t>(uid[4]) << 24 | uid[5] << 16 | uid[6] << 8 | uid[7];
}

const uint8_t kSixZeros[6] = {};

}  // namespace

TEST(TLUid, CrcAndRandomNumbersMatchTheReferenceValues)
{
    // The last argument is the starting value, which an empty block gives back unchanged. The
    // 0x5618 of six zero bytes started at 0x0DE5 returns below as the machine number of an
    // all-zero address.
    EXPECT_EQ(0x31C3, Crc16CalcBlock("123456789", 9, 0));
    EXPECT_EQ(0x5618, Crc16CalcBlock(kSixZeros, 6, 0x0DE5));
    EXPECT_EQ(0x1234, Crc16CalcBlock("", 0, 0x1234));
    TLUidGenerator generator(platform("/nonexistent"));
    EXPECT_EQ(3499211612u, generator.randomNumber());  // unseeded: seed 5489
    // Seeding restarts the series, so the number already drawn comes once more before the second
    // one.
    generator.randomNumberInit(5489);
    EXPECT_EQ(3499211612u, generator.randomNumber());
    EXPECT_EQ(581869302u, generator.randomNumber());
}

TEST(TLUid, MachineNumberComesFromTheFirstNonLoopbackInterface)
{
    FakeNetDirectory net;
    // The loopback has the lowest index and would win if the flags were ignored. Linux marks it
    // with bit 0x8, which is set in 0x9 and clear in 0x1003 and 0x1091.
    net.add("lo", 1, "0x9", "00:00:00:00:00:00");
    net.add("wlan0", 3, "0x1003", "11:22:33:44:55:66");
    // Added last, but its index 2 comes before wlan0's 3, so its address is the one expected.
    net.add("eth9", 2, "0x1003", "aa:bb:cc:dd:ee:ff");
    const uint8_t address[6] = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    TLUidGenerator generator(platform(net.path()));
    EXPECT_EQ(Crc16CalcBlock(address, 6, 0x0DE5), generator.machineSpecificCrc());

    FakeNetDirectory zeros;
    zeros.add("eth0", 2, "0x1003", "00:00:00:00:00:00");
    EXPECT_EQ(0x5618, TLUidGenerator(platform(zeros.path())).machineSpecificCrc());
    FakeNetDirectory noAddress;
    // An interface with no address is not passed over; it counts as six zero bytes.
    noAddress.add("tun0", 4, "0x1091", "");
    EXPECT_EQ(0x5618, TLUidGenerator(platform(noAddress.path())).machineSpecificCrc());
}

TEST(TLUid, MachineNumberFallsBackToRandomOrZero)
{
    FakeNetDirectory loopbackOnly;
    loopbackOnly.add("lo", 1, "0x9", "00:00:00:00:00:00");
    TLUidGenerator generator(platform(loopbackOnly.path()));
    // Seeding makes the fallback predictable: with only a loopback present it is the low 16 bits
    // of the next random number, 47964 here. A directory that does not exist gives 0 instead.
    generator.randomNumberInit(5489);
    EXPECT_EQ(3499211612u & 0xFFFF, generator.machineSpecificCrc());
    EXPECT_EQ(0, TLUidGenerator(platform("/nonexistent/net")).machineSpecificCrc());
}

TEST(TLUid, NewUidsCarryMachineSequenceAndLocalSeconds)
{
    fe::ScopedTimeZone tz("America/New_York");
    fe::ScopedManualClock clock(fe::Calendar::dateFromLocal(2024, 3, 20, 12, 0, 0));
    FakeNetDirectory net;
    net.add("eth0", 2, "0x1003", "00:00:00:00:00:00");
    TLUidGenerator generator(platform(net.path()));
    const CUID first = make(generator);
    const CUID second = make(generator);
    EXPECT_EQ(0x56, first[0]);
    EXPECT_EQ(0x18, first[1]);
    // Local wall time is counted, not UTC: 43909 days * 86400 + 43200 = 3793780800. Counting in
    // UTC would give 14400 more, as New York is four hours behind on that day.
    EXPECT_EQ(fe::Calendar::localSecondsSince1904(clock.now()), secondsOf(first));
    // 2024-03-20 12:00 on the local clock, counted from 1904-01-01 00:00.
    EXPECT_EQ(3793780800u, secondsOf(first));
    // The addition is done in int; the cast turns 65535 + 1 into 0, which can occur because the
    // start is not fixed here.
    EXPECT_EQ(static_cast<uint16_t>(sequenceOf(first) + 1), sequenceOf(second));
    // With the sequence blanked nothing else may differ, since machine and clock stay the same.
    CUID withoutSequence[2] = {first, second};
    for (CUID& uid : withoutSequence) uid[2] = uid[3] = 0;
    EXPECT_EQ(withoutSequence[0], withoutSequence[1]);
    EXPECT_FALSE(UID_IsWellKnown(first));
}

TEST(TLUid, SequenceWrapsWithoutTouchingTheOtherFields)
{
    fe::ScopedManualClock clock(fe::Date::fromReference(700000000));
    FakeNetDirectory net;
    net.add("eth0", 2, "0x1003", "00:00:00:00:00:00");
    // The counter steps before it is used: from 65534 the first uid gets 65535 and the second
    // wraps to 0. The wrap alone must not move the seconds.
    TLUidGenerator generator(platform(net.path(), 65534));
    const CUID before = make(generator);
    const CUID after = make(generator);
    EXPECT_EQ(65535, sequenceOf(before));
    EXPECT_EQ(0, sequenceOf(after));
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
    EXPECT_EQ(secondsOf(before), secondsOf(after));
}

TEST(TLUid, UidsStayDistinctBeyondOneSecondsWorth)
{
    fe::ScopedManualClock clock(fe::Date::fromReference(700000000));
    FakeNetDirectory net;
    net.add("eth0", 2, "0x1003", "00:00:00:00:00:00");
    TLUidGenerator generator(platform(net.path()));
    std::set<CUID> seen;
    std::vector<CUID> made;
    // One second offers 65536 sequence numbers. The first 65536 uids share it, and the other 4464
    // take the following second although the clock stands still.
    for (int i = 0; i < 70000; ++i) made.push_back(make(generator));
    seen.insert(made.begin(), made.end());
    EXPECT_EQ(made.size(), seen.size());
    EXPECT_EQ(secondsOf(made[0]), secondsOf(made[65535]));
    EXPECT_EQ(secondsOf(made[0]) + 1, secondsOf(made[65536]));
    // The clock still reads the first second: new ones keep to the advanced second.
    EXPECT_EQ(secondsOf(made[0]) + 1, secondsOf(make(generator)));
    clock.advance(5);
    // Once the clock has passed the borrowed second it leads again: five seconds after the first
    // uid, not six.
    EXPECT_EQ(secondsOf(made[0]) + 5, secondsOf(make(generator)));
}

TEST(TLUid, WellKnownNilAndDataConversions)
{
    CUID uid = UID_WellKnown(0xC001);
    EXPECT_EQ((CUID{0, 0, 0, 0, 0, 0, 0xC0, 0x01}), uid);
    EXPECT_TRUE(UID_IsWellKnown(uid));
    EXPECT_TRUE(UID_IsWellKnown(CUID{}));
    // Well known means that the first six bytes are zero, so a single 1 in any of them is enough
    // to fail.
    for (int i = 0; i < 6; ++i) {
        CUID other{};
        other[i] = 1;
        EXPECT_FALSE(UID_IsWellKnown(other)) << i;
    }
    EXPECT_EQ((fe::Data{0, 0, 0, 0, 0, 0, 0, 5}), UID_WellKnownAsData(5));

    // Input of another length is fitted to eight bytes: null gives nil, three bytes are padded
    // with zeros and nine lose the last.
    UID_CopyFromData(uid, nullptr);
    EXPECT_TRUE(UID_IsNil(uid));
    UID_CopyFromData(uid, fe::Data{1, 2, 3});
    EXPECT_EQ((CUID{1, 2, 3, 0, 0, 0, 0, 0}), uid);
    UID_CopyFromData(uid, fe::Data{1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ((CUID{1, 2, 3, 4, 5, 6, 7, 8}), uid);
    EXPECT_EQ((fe::Data{1, 2, 3, 4, 5, 6, 7, 8}), UID_ToData(uid));
    EXPECT_EQ("<01020304 05060708>", UID_Description(UID_ToData(uid)));
    EXPECT_EQ("<0000ab00 000000ff>", UID_Description(fe::Data{0, 0, 0xab, 0, 0, 0, 0, 0xff}));

    CUID copy{};
    UID_Copy(copy.data(), uid.data());
    EXPECT_TRUE(UID_Equal(copy.data(), uid.data()));
    UID_SetToNil(copy);
    EXPECT_FALSE(UID_Equal(copy, uid));
    EXPECT_TRUE(UID_IsNil(copy.data()));
}

TEST(TLUid, SharedGeneratorMakesEightByteUids)
{
    // No platform or clock is set for the shared generator, so only length, difference and not
    // being nil are checked.
    const fe::Data a = UID_CreateAsData();
    const fe::Data b = UID_CreateAsData();
    ASSERT_EQ(8u, a.size());
    EXPECT_NE(a, b);
    EXPECT_FALSE(UID_IsNil(a.data()));
}
