/*
 * Checks that looking up an icon by index asks the installed image provider once per name and
 * remembers the answer, even when there is no image. A counting provider records the requests, and
 * a scope object installs and removes it.
 */
#include "TLIcons.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The icon cache lives as long as the process, so each test uses indices of its own.
class CountingProvider : public TLImageProvider {
public:
    std::shared_ptr<const TLImage> imageNamed(const std::string& name) override
    {
        ++asked[name];
        return name == "Icon7001" ? image : nullptr;
    }
    std::shared_ptr<const TLImage> image = std::make_shared<TLImage>();
    std::map<std::string, int> asked;
};

// The provider is a local of the test, so the shared pointer must be cleared before it dies.
// Declared after the provider, this object is destroyed first.
class InstalledProvider {
public:
    explicit InstalledProvider(TLImageProvider* provider) { TLIcons::setImageProvider(provider); }
    ~InstalledProvider() { TLIcons::setImageProvider(nullptr); }
};

}  // namespace

TEST(TLIcons, AsksTheProviderOncePerName)
{
    CountingProvider provider;
    InstalledProvider installed(&provider);
    EXPECT_EQ(provider.image, TLIcons::iconForIndex(7001));
    EXPECT_EQ(provider.image, TLIcons::iconForIndex(7001));
    EXPECT_EQ(nullptr, TLIcons::iconForIndex(7002));
    // A null answer is remembered too.
    EXPECT_EQ(nullptr, TLIcons::iconForIndex(7002));
    EXPECT_EQ((std::map<std::string, int>{{"Icon7001", 1}, {"Icon7002", 1}}), provider.asked);
}

TEST(TLIcons, NothingIsRememberedBeforeAProviderIsInstalled)
{
    EXPECT_EQ(nullptr, TLIcons::iconForIndex(7101));
    CountingProvider provider;
    InstalledProvider installed(&provider);
    EXPECT_EQ(nullptr, TLIcons::iconForIndex(7101));
    // The lookup made without a provider left nothing behind, so this one still gets through.
    EXPECT_EQ(1, provider.asked["Icon7101"]);
}
