#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QColor>

#include "FeUserDefaults.h"

// Colours in the user defaults, as our own text: "RGBA r g b a" with each component from 0 to 1
// ("RGBA 0.6015625 0.66796875 0.71484375 1"). A value that does not read as such is no colour.
class TWColorDefaults {
public:
    static std::string textForColor(const QColor& color);
    // The text of exact components, for colours given as numbers (QColor keeps 16 bits each).
    static std::string textForComponents(double red, double green, double blue, double alpha);
    static std::optional<QColor> colorFromText(std::string_view text);

    static std::optional<QColor> colorForKey(const fe::UserDefaults& defaults, const std::string& key);
    static void setColor(fe::UserDefaults& defaults, const QColor& color, const std::string& key);
};
