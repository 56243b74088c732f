#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QFont>

#include "FeNotificationCenter.h"
#include "FeValue.h"

// The display preferences as the tables and fields read them (the document exposes the same
// three values), and the "appPrefsChanged" notification that carries them. Main thread only.
//
// The notification's user information holds plain values: "rowColors" an array of two colour
// texts (TWColorDefaults), "font" a dictionary with "fontName" and "fontSize", "showDecimals" a
// boolean.
class TWDisplayPreferences {
public:
    static constexpr const char* kAppPrefsChanged = "appPrefsChanged";
    static constexpr const char* kFontNameKey = "fontName";
    static constexpr const char* kFontSizeKey = "fontSize";
    static constexpr const char* kRowColorKey = "rowColor";
    static constexpr const char* kShowDecimalsKey = "showDecimals";
    static constexpr const char* kDateFormatKey = "dateFormat";
    static constexpr const char* kNumberFormatKey = "numberFormat";
    static constexpr const char* kGradientKey = "gradient";
    static constexpr double kDefaultFontSize = 13.0;

    // "fontSize" (13.0 when 0 or absent) with the font "fontName" names, or the system's user font
    // at that size when the name is absent or names no installed font.
    static QFont preferredFont();
    // White and "rowColor" when it holds a colour, else the system's alternating row colours.
    static std::vector<QColor> rowColors();
    static bool showDecimals();

    // The system's user font at a size (the "nil font" of the tables).
    static QFont userFont(double pointSize = kDefaultFontSize);

    static fe::Dictionary prefsChangedUserInfo();
    // Posts "appPrefsChanged" (object nil) with the current values, on the default centre.
    static void postPrefsChanged();

    static fe::Value valueForFont(const QFont& font);
    static std::optional<QFont> fontFromValue(const fe::Value& value);
    static fe::Value valueForColors(const std::vector<QColor>& colors);
    static std::vector<QColor> colorsFromValue(const fe::Value& value);
};
