/*
 * Checks the Blowfish context: known vectors in both directions, block independence, key handling,
 * padding and length limits. A context is made from a password and then works on whole buffers.
 * Encryption pads its input to blocks of eight bytes, whereas decryption returns as many bytes as
 * it was given, so callers have to keep the true length themselves.
 */
#include "TLBlowfishContext.h"

#include <gtest/gtest.h>

#include <string>

#include "FeException.h"

namespace {

fe::Data bytes(std::string_view text) { return fe::Data(text.begin(), text.end()); }

// Makes repeatable bytes 11, 48, 85 and so on, modulo 256. The first zero comes at index 145,
// beyond the lengths used here, so padding zeros cannot be mistaken for data.
fe::Data sequence(size_t length)
{
    fe::Data data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    return data;
}

}  // namespace

TEST(TLBlowfishContext, MatchesThePublishedVectorsBothWays)
{
    struct Vector {
        std::string key;
        fe::Data plain;
        fe::Data cipher;
    };
    // One key is longer than the other and one plaintext is raw bytes, so neither text nor a fixed
    // key length is assumed.
    const Vector vectors[] = {
        {"abcdefghijklmnopqrstuvwxyz", bytes("BLOWFISH"), {0x32, 0x4E, 0xD0, 0xFE, 0xF4, 0x13, 0xA2, 0x03}},
        {"Who is John Galt?", {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
         {0xCC, 0x91, 0x73, 0x2B, 0x80, 0x22, 0xF6, 0x84}},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        const TLBlowfishContextPtr context = TLBlowfishContext::create(v.key);
        ASSERT_NE(nullptr, context);
        EXPECT_EQ(v.cipher, context->encrypt(v.plain));
        EXPECT_EQ(v.plain, context->decrypt(v.cipher));
    }
}

TEST(TLBlowfishContext, EnciphersEachBlockOnItsOwn)
{
    // ECB: equal blocks give equal ciphertext, wherever they stand.
    const TLBlowfishContextPtr context = TLBlowfishContext::create("abcdefghijklmnopqrstuvwxyz");
    const fe::Data cipher = context->encrypt(bytes("BLOWFISHBLOWFISH"));
    const fe::Data expected = {0x32, 0x4E, 0xD0, 0xFE, 0xF4, 0x13, 0xA2, 0x03,
                               0x32, 0x4E, 0xD0, 0xFE, 0xF4, 0x13, 0xA2, 0x03};
    EXPECT_EQ(expected, cipher);
}

TEST(TLBlowfishContext, EmptyPasswordMakesNoContext)
{
    // The factory reports an empty password with null, while the constructor throws; code that
    // calls create() has to test the pointer.
    EXPECT_EQ(nullptr, TLBlowfishContext::create(""));
    EXPECT_THROW(TLBlowfishContext(""), fe::InternalInconsistency);
}

TEST(TLBlowfishContext, KeyBytesPast72AreIgnoredAndCaseCounts)
{
    std::string longKey;
    // Consecutive key bytes differ, so a key cut short is really a different key. With 71 bytes
    // the key repeats from its start, putting '!' where the full key has 'h' at index 71.
    for (int i = 0; i < 100; ++i) longKey += static_cast<char>('!' + i % 90);
    const fe::Data block = bytes("12345678");
    const fe::Data withAll = TLBlowfishContext::create(longKey)->encrypt(block);
    EXPECT_EQ(withAll, TLBlowfishContext::create(longKey.substr(0, 72))->encrypt(block));
    EXPECT_NE(withAll, TLBlowfishContext::create(longKey.substr(0, 71))->encrypt(block));
    EXPECT_NE(TLBlowfishContext::create("ab")->encrypt(block), TLBlowfishContext::create("AB")->encrypt(block));
}

TEST(TLBlowfishContext, PadsWithZerosToWholeBlocks)
{
    struct Case {
        size_t length;
        size_t padded;
    };
    // Padding fills up the last block and adds no block of its own: 8 stays 8 and 0 stays 0, but 9
    // becomes 16.
    for (const Case c : {Case{0, 0}, Case{1, 8}, Case{7, 8}, Case{8, 8}, Case{9, 16}, Case{73, 80}}) {
        SCOPED_TRACE(c.length);
        const fe::Data data = sequence(c.length);
        const fe::Data padded = TLBlowfishContext::pad(data);
        // The size must hold before the ranges below are walked, so a mismatch ends the test here.
        ASSERT_EQ(c.padded, padded.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), padded.begin()));
        EXPECT_TRUE(std::all_of(padded.begin() + static_cast<long>(c.length), padded.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(TLBlowfishContext, EncipherPadsAndDecipherKeepsTheLength)
{
    const TLBlowfishContextPtr context = TLBlowfishContext::create("Who is John Galt?");
    const fe::Data nine = sequence(9);
    const fe::Data cipher = context->encrypt(nine);
    ASSERT_EQ(16u, cipher.size());
    // The seven padding zeros come back with the data, since the ciphertext does not record that
    // the input had nine bytes.
    EXPECT_EQ(TLBlowfishContext::pad(nine), context->decrypt(cipher));

    // A trailing partial block is not deciphered: it comes back as zeros.
    fe::Data twelve = context->encrypt(sequence(8));
    // Eight bytes of ciphertext plus four make 12, one whole block and half of another.
    twelve.insert(twelve.end(), {0xAA, 0xBB, 0xCC, 0xDD});
    const fe::Data plain = context->decrypt(twelve);
    ASSERT_EQ(12u, plain.size());
    EXPECT_EQ(sequence(8), fe::Data(plain.begin(), plain.begin() + 8));
    EXPECT_EQ(fe::Data(4, 0), fe::Data(plain.begin() + 8, plain.end()));

    EXPECT_TRUE(context->encrypt({}).empty());
    EXPECT_TRUE(context->decrypt({}).empty());
}

TEST(TLBlowfishContext, RefusesBuffersPastThe16BitLimit)
{
    const TLBlowfishContextPtr context = TLBlowfishContext::create("ab");
    // The limit applies to the length passed in, not to the padded one: 65535 is accepted and
    // grows to 65536, while an input of 65536 is refused below.
    EXPECT_EQ(65536u, context->encrypt(fe::Data(65535, 1)).size());
    // 65535 is 8191 whole blocks and 7 bytes over; the output keeps that odd length.
    EXPECT_EQ(65535u, context->decrypt(fe::Data(65535, 1)).size());
    EXPECT_THROW(context->encrypt(fe::Data(65536, 1)), fe::InternalInconsistency);
    EXPECT_THROW(context->decrypt(fe::Data(65536, 1)), fe::InternalInconsistency);
}
