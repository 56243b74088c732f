/*
 * Reads the display settings from the standard user defaults on each call, with fallbacks for a
 * missing or unusable font or row colour. The same values are packed into plain fe::Value form for
 * the notification, and fontFromValue and colorsFromValue turn that form back into Qt objects.
 * Nothing is cached, so new settings must be stored before postPrefsChanged is called.
 */
#include "TWDisplayPreferences.h"

#include <QFontDatabase>

#include "FeUserDefaults.h"
#include "TWColorDefaults.h"
#include "TWSystemColors.h"

QFont TWDisplayPreferences::userFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize);
    return font;
}

QFont TWDisplayPreferences::preferredFont()
{
    fe::UserDefaults& defaults = fe::UserDefaults::standard();
    // Rounds to float precision: a stored 12.1 becomes about 12.1000004.
    double size = static_cast<float>(defaults.doubleForKey(kFontSizeKey));
    if (size == 0) size = kDefaultFontSize;
    std::optional<std::string> name = defaults.stringForKey(kFontNameKey);
    if (name && !name->empty()) {
        QString family = QString::fromStdString(*name);
        // QFont accepts an unknown family and silently substitutes another, so the name is checked
        // first to reach the system font fallback instead.
        if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
            QFont font(family);
            font.setPointSizeF(size);
            return font;
        }
    }
    return userFont(size);
}

std::vector<QColor> TWDisplayPreferences::rowColors()
{
    if (std::optional<QColor> color = TWColorDefaults::colorForKey(fe::UserDefaults::standard(), kRowColorKey))
        return {QColor(Qt::white), *color};
    return TWSystemColors::alternatingRowBackgroundColors();
}

bool TWDisplayPreferences::showDecimals() { return fe::UserDefaults::standard().boolForKey(kShowDecimalsKey); }

fe::Value TWDisplayPreferences::valueForFont(const QFont& font)
{
    // A font sized in pixels reports a point size of -1, which fontFromValue turns down.
    return fe::Dictionary{{kFontNameKey, font.family().toStdString()}, {kFontSizeKey, font.pointSizeF()}};
}

std::optional<QFont> TWDisplayPreferences::fontFromValue(const fe::Value& value)
{
    const fe::Dictionary* d = value.dictionary();
    if (!d) return std::nullopt;
    const fe::Value& name = value[kFontNameKey];
    double size = value[kFontSizeKey].toDouble();
    // A name that is not a string, or a size that is zero or negative, makes the whole value
    // unusable; no default is filled in here.
    if (!name.string() || size <= 0) return std::nullopt;
    QFont font(QString::fromStdString(*name.string()));
    font.setPointSizeF(size);
    return font;
}

fe::Value TWDisplayPreferences::valueForColors(const std::vector<QColor>& colors)
{
    fe::Array array;
    for (const QColor& c : colors) array.push_back(TWColorDefaults::textForColor(c));
    return array;
}

// Entries that are not readable colours are skipped, so the result can be shorter than the array:
// one good text and "blue" give one colour. Check the size before indexing the pair.
std::vector<QColor> TWDisplayPreferences::colorsFromValue(const fe::Value& value)
{
    std::vector<QColor> colors;
    if (const fe::Array* array = value.array())
        for (const fe::Value& v : *array)
            if (const std::string* text = v.string())
                if (std::optional<QColor> c = TWColorDefaults::colorFromText(*text)) colors.push_back(*c);
    return colors;
}

fe::Dictionary TWDisplayPreferences::prefsChangedUserInfo()
{
    return {{"rowColors", valueForColors(rowColors())},
            {"font", valueForFont(preferredFont())},
            {"showDecimals", showDecimals()}};
}

void TWDisplayPreferences::postPrefsChanged()
{
    fe::NotificationCenter::defaultCenter().post(kAppPrefsChanged, nullptr, prefsChangedUserInfo());
}
