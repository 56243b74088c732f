/*
 * Checks how a customer id, a password and a 7-byte pad are packed into a 73-byte record and read
 * back, with and without a Blowfish context. The id field starts at offset 0, the password field
 * at 33 and the pad at 66. With a context the whole record is enciphered; without one encodeToData
 * leaves the password field zeroed, although fromData still reads a password it finds there. The
 * tests hand fromData the same context that encodeToData was given, and compare raw bytes through
 * two small helpers.
 */
#include "TLOnlineLogin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts out the half-open range from offset to offset + length. The iterators are unchecked, so
// callers assert the record's size first.
std::string field(const fe::Data& record, size_t offset, size_t length)
{
    return std::string(record.begin() + static_cast<long>(offset), record.begin() + static_cast<long>(offset + length));
}

// Builds the expected content of a fixed field. resize would also cut a longer text, so the texts
// passed here stay below the field length.
std::string zeroPadded(const std::string& text, size_t length)
{
    std::string result = text;
    result.resize(length, '\0');
    return result;
}

}  // namespace

TEST(TLOnlineLogin, EncipheredRecordRoundTrips)
{
    const TLBlowfishContextPtr context = TLBlowfishContext::create("ab");
    const TLOnlineLogin login("customer-4711", "s3cret pass");
    const fe::Data stored = login.encodeToData(context);
    // 33 + 33 + 7 = 73 bytes, and Blowfish works on blocks of 8, so the record grows to 80.
    ASSERT_EQ(80u, stored.size());
    EXPECT_EQ(std::string::npos, field(stored, 0, 80).find("customer-4711"));

    const std::optional<TLOnlineLogin> read = TLOnlineLogin::fromData(stored, context);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ("customer-4711", read->login());
    EXPECT_EQ("s3cret pass", read->password());
    EXPECT_EQ(login.cipherPad(), read->cipherPad());
    EXPECT_TRUE(login == *read);

    // The plain record under the cipher is the documented layout, zero-padded to 80.
    const fe::Data plain = context->decrypt(stored);
    EXPECT_EQ(zeroPadded("customer-4711", 33), field(plain, 0, 33));
    EXPECT_EQ(zeroPadded("s3cret pass", 33), field(plain, 33, 33));
    EXPECT_TRUE(std::equal(login.cipherPad().begin(), login.cipherPad().end(), plain.begin() + 66));
    EXPECT_EQ(std::string(7, '\0'), field(plain, 73, 7));
}

TEST(TLOnlineLogin, PlainRecordKeepsOnlyTheCustomerId)
{
    const TLOnlineLogin login("customer-4711", "s3cret pass");
    const fe::Data stored = login.encodeToData(nullptr);
    ASSERT_EQ(73u, stored.size());
    EXPECT_EQ(zeroPadded("customer-4711", 33), field(stored, 0, 33));
    // The blank password still takes up its 33 bytes, which is why the pad is found at 66 here
    // too.
    EXPECT_EQ(std::string(33, '\0'), field(stored, 33, 33));
    EXPECT_TRUE(std::equal(login.cipherPad().begin(), login.cipherPad().end(), stored.begin() + 66));

    const std::optional<TLOnlineLogin> read = TLOnlineLogin::fromData(stored, nullptr);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ("customer-4711", read->login());
    EXPECT_EQ("", read->password());
    EXPECT_EQ(login.cipherPad(), read->cipherPad());
}

TEST(TLOnlineLogin, PlainRecordIsReadAsItStands)
{
    // Another writer may leave the password in a plain record; it is read, and bytes past the
    // record are not.
    fe::Data record(73, 0);
    const std::string id = "id", password = "pw";
    std::copy(id.begin(), id.end(), record.begin());
    std::copy(password.begin(), password.end(), record.begin() + 33);
    // Seven different values, so a pad read from a shifted offset or in another order would fail
    // the comparison.
    for (int i = 0; i < 7; ++i) record[66 + i] = static_cast<uint8_t>(0xF0 + i);
    record.insert(record.end(), {'x', 'y', 'z'});

    const std::optional<TLOnlineLogin> read = TLOnlineLogin::fromData(record, nullptr);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ("id", read->login());
    EXPECT_EQ("pw", read->password());
    EXPECT_EQ((TLOnlineLogin::CipherPad{0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6}), read->cipherPad());
}

TEST(TLOnlineLogin, TextsAreCutAt32Bytes)
{
    const std::string longId(40, 'i');
    // 31 ASCII bytes and a two-byte character: the cut falls inside the character.
    const std::string longPassword = std::string(31, 'p') + "\xC3\xA9";
    const TLBlowfishContextPtr context = TLBlowfishContext::create("ab");
    const TLOnlineLogin login(longId, longPassword);
    // The object itself keeps all 40 bytes; the cut happens on the way through the record.
    EXPECT_EQ(longId, login.login());

    const std::optional<TLOnlineLogin> read = TLOnlineLogin::fromData(login.encodeToData(context), context);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(longId.substr(0, 32), read->login());
    // 31 + 2 = 33 bytes are cut to 32, so the first byte of the character survives alone. The
    // limit counts bytes, and the text read back need not be valid UTF-8.
    EXPECT_EQ(std::string(31, 'p') + "\xC3", read->password());
}

TEST(TLOnlineLogin, ShortDataIsNoLogin)
{
    const TLBlowfishContextPtr context = TLBlowfishContext::create("ab");
    EXPECT_FALSE(TLOnlineLogin::fromData({}, nullptr).has_value());
    EXPECT_FALSE(TLOnlineLogin::fromData(fe::Data(72, 0), nullptr).has_value());
    // 72 is a multiple of 8, so whole blocks are there; what rules the data out is being one byte
    // short of 73.
    EXPECT_FALSE(TLOnlineLogin::fromData(fe::Data(72, 0), context).has_value());
    // An oversized stored value is read for its record only, never refused by the cipher.
    fe::Data huge = TLOnlineLogin("id", "pw").encodeToData(context);
    huge.resize(70000, 0xEE);
    const std::optional<TLOnlineLogin> read = TLOnlineLogin::fromData(huge, context);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ("pw", read->password());
}

TEST(TLOnlineLogin, EqualityCoversEveryField)
{
    const TLOnlineLogin login("id", "pw");
    const TLOnlineLogin other("id", "pw");
    // Fresh pads are random: two new logins of the same texts differ (chance of a clash 2^-56).
    EXPECT_NE(login.cipherPad(), other.cipherPad());
    EXPECT_FALSE(login == other);

    TLOnlineLogin copy = login;
    EXPECT_TRUE(login == copy);
    // The comparison is case-sensitive, for the password here and for the login below.
    copy.setPassword("PW");
    EXPECT_FALSE(login == copy);
    copy.setPassword("pw");
    copy.setLogin("ID");
    EXPECT_FALSE(login == copy);
    // Assignment carries the pad over as well; otherwise the two could not be equal again.
    copy = login;
    EXPECT_TRUE(login == copy);
}
