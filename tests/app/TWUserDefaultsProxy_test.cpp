/*
 * Checks a proxy that writes straight through to the standard defaults and can put the earlier
 * values back.
 */
#include "TWUserDefaultsProxy.h"

#include "TWAppTest.h"

namespace {

using TWUserDefaultsProxyTest = TWAppTest;

TEST_F(TWUserDefaultsProxyTest, WritesTheStandardDefaultsAndAnnouncesFontAsFontName)
{
    defaults().setString("fontName", "DejaVu Sans");
    TWUserDefaultsProxy proxy;
    std::vector<std::string> heard;
    fe::ObserverToken token = proxy.observeValue("fontName", [&](fe::Observable&, const std::string& key) { heard.push_back(key); });

    proxy.setValueForKey("DejaVu Serif", "fontName");
    proxy.setValueForKey(fe::Dictionary{{"fontName", "DejaVu Serif"}}, "font");
    // Both writes carry the same font name, yet each is announced, and the dictionary written
    // under "font" reaches the observer as "fontName".
    EXPECT_EQ((std::vector<std::string>{"fontName", "fontName"}), heard);
    EXPECT_EQ(fe::Value("DejaVu Serif"), defaults().objectForKey("fontName"));

    proxy.revert();
    EXPECT_EQ(fe::Value("DejaVu Sans"), defaults().objectForKey("fontName"));
    EXPECT_TRUE(defaults().objectForKey("font").isNull());  // it had none: the key is removed again
}

}  // namespace
