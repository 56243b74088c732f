/*
 * Checks that colours survive a round trip through their text form in the defaults, and that
 * display preferences fall back when a stored value cannot be used. A colour is written under a
 * key, read back and seen again among the row colours; a damaged value reads as no colour.
 */
#include "TWColorDefaults.h"

#include "TWAppTest.h"
#include "TWDisplayPreferences.h"
#include "TWSystemColors.h"

namespace {

using TWColorDefaultsTest = TWAppTest;

TEST_F(TWColorDefaultsTest, ColoursAreKeptAsRgbaTextAndUnreadableTextIsNoColour)
{
    EXPECT_EQ("RGBA 0.6015625 0.66796875 0.71484375 1", TWColorDefaults::textForComponents(0.6015625, 0.66796875, 0.71484375, 1.0));
    std::optional<QColor> read = TWColorDefaults::colorFromText("RGBA 0.6015625 0.66796875 0.71484375 1");
    ASSERT_TRUE(read.has_value());
    // QColor keeps 16 bits per channel, so the value returns slightly rounded and needs a
    // tolerance.
    EXPECT_NEAR(0.66796875, read->greenF(), 1e-4);
    // Covers missing, too few and too many numbers, one above 1, a NaN and a lower-case tag.
    for (const char* bad : {"", "RGBA", "RGBA 1 1 1", "RGBA 1 1 1 1 1", "RGBA 2 0 0 1", "RGBA nan 0 0 1", "rgba 1 1 1 1",
                            "\\x04\\x0bstreamtyped"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TWColorDefaults::colorFromText(bad).has_value());
    }

    TWColorDefaults::setColor(defaults(), QColor(Qt::red), "rowColor");
    EXPECT_EQ(QColor(Qt::red), TWColorDefaults::colorForKey(defaults(), "rowColor"));
    EXPECT_EQ((std::vector<QColor>{Qt::white, Qt::red}), TWDisplayPreferences::rowColors());
    defaults().setObject("rowColor", fe::Data{0x04, 0x0b});  // an archived colour from elsewhere
    EXPECT_FALSE(TWColorDefaults::colorForKey(defaults(), "rowColor").has_value());
    EXPECT_EQ(TWSystemColors::alternatingRowBackgroundColors(), TWDisplayPreferences::rowColors());
}

TEST_F(TWColorDefaultsTest, ThePreferredFontFallsBackToTheUserFont)
{
    EXPECT_EQ(13.0, TWDisplayPreferences::preferredFont().pointSizeF());
    // Family and size fall back separately: the unknown family is replaced, while the size of 9 is
    // kept.
    defaults().setString("fontName", "No Such Font Family");
    defaults().setDouble("fontSize", 9);
    QFont fallback = TWDisplayPreferences::preferredFont();
    EXPECT_EQ(TWDisplayPreferences::userFont().family(), fallback.family());
    EXPECT_EQ(9.0, fallback.pointSizeF());
    defaults().setString("fontName", "DejaVu Serif");
    EXPECT_EQ("DejaVu Serif", TWDisplayPreferences::preferredFont().family().toStdString());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
