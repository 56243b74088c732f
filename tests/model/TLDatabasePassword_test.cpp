#include "TLDatabasePassword.h"

#include <gtest/gtest.h>

#include <string>

TEST(TLDatabasePassword, CribIsTheFixedTextEncipheredUnderThePassword)
{
    ASSERT_EQ(40u, TLDatabasePassword::kPasswordCrib.size());
    const TLBlowfishContextPtr context = TLBlowfishContext::create("ab");
    const fe::Data crib = TLDatabasePassword::cribForContext(*context);
    ASSERT_EQ(40u, crib.size());
    const fe::Data text(TLDatabasePassword::kPasswordCrib.begin(), TLDatabasePassword::kPasswordCrib.end());
    EXPECT_EQ(text, context->decrypt(crib));
    EXPECT_NE(crib, TLDatabasePassword::cribForContext(*TLBlowfishContext::create("AB")));
}

TEST(TLDatabasePassword, LongPasswordsShareTheCribOfTheirFirst72Bytes)
{
    const std::string hundred(100, 'x');
    const std::string seventyTwo(72, 'x');
    EXPECT_EQ(TLDatabasePassword::cribForContext(*TLBlowfishContext::create(hundred)),
              TLDatabasePassword::cribForContext(*TLBlowfishContext::create(seventyTwo)));
}

TEST(TLDatabasePassword, ChecksPasswordsAgainstACrib)
{
    const std::optional<fe::Data> crib = TLDatabasePassword::cribForContext(*TLBlowfishContext::create("ab"));
    const fe::Data truncated(crib->begin(), crib->end() - 1);
    fe::Data altered = *crib;
    altered[39] ^= 0x01;
    struct Case {
        const char* name;
        std::string password;
        std::optional<fe::Data> crib;
        bool matches;
    };
    const Case cases[] = {
        {"right password", "ab", crib, true},
        {"case counts", "AB", crib, false},
        {"empty password against a crib", "", crib, false},
        {"other password", "abc", crib, false},
        {"crib one byte short", "ab", truncated, false},
        {"crib with one bit changed", "ab", altered, false},
        {"no crib, empty password", "", std::nullopt, true},
        {"no crib, a password", "ab", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.matches, TLDatabasePassword::checkPasswordAgainstCrib(c.password, c.crib));
        const std::optional<TLBlowfishContextPtr> verified = TLDatabasePassword::verifiedContext(c.password, c.crib);
        ASSERT_EQ(c.matches, verified.has_value());
        if (verified) {
            // The context handed on is the one the crib belongs with.
            EXPECT_EQ(c.password.empty(), *verified == nullptr);
            EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(*verified, c.crib));
        }
    }
}

TEST(TLDatabasePassword, ContextMatchesOnlyItsOwnCrib)
{
    const TLBlowfishContextPtr ab = TLBlowfishContext::create("ab");
    const std::optional<fe::Data> crib = TLDatabasePassword::cribForContext(*ab);
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(ab, crib));
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(TLBlowfishContext::create("ab"), crib));
    EXPECT_FALSE(TLDatabasePassword::contextMatchesCrib(TLBlowfishContext::create("AB"), crib));
    EXPECT_FALSE(TLDatabasePassword::contextMatchesCrib(nullptr, crib));
    EXPECT_FALSE(TLDatabasePassword::contextMatchesCrib(ab, std::nullopt));
    EXPECT_TRUE(TLDatabasePassword::contextMatchesCrib(nullptr, std::nullopt));
}
