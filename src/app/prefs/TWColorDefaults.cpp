/*
 * Converts colours to one line of text and back, for storage in the user defaults. Reading is
 * strict: anything but the tag and four numbers in range gives nullopt.
 */
#include "TWColorDefaults.h"

#include <cmath>
#include <sstream>

#include "FeException.h"

std::string TWColorDefaults::textForColor(const QColor& color)
{
    QColor rgb = color.toRgb();
    return textForComponents(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

std::string TWColorDefaults::textForComponents(double red, double green, double blue, double alpha)
{
    // Nine significant digits are enough to restore a float exactly.
    return fe::format("RGBA %.9g %.9g %.9g %.9g", red, green, blue, alpha);
}

std::optional<QColor> TWColorDefaults::colorFromText(std::string_view text)
{
    std::istringstream in{std::string(text)};
    // A new stream takes the global locale, and one with a decimal comma would stop reading "0.5"
    // at the point.
    in.imbue(std::locale::classic());
    std::string tag;
    float c[4];
    if (!(in >> tag) || tag != "RGBA") return std::nullopt;
    for (float& component : c) {
        // "RGBA 0 0 1.5 1" fails on its third component, and "RGBA 0 0 1" on the missing fourth.
        if (!(in >> component) || !std::isfinite(component) || component < 0.0f || component > 1.0f) return std::nullopt;
    }
    std::string rest;
    if (in >> rest) return std::nullopt;
    return QColor::fromRgbF(c[0], c[1], c[2], c[3]);
}

std::optional<QColor> TWColorDefaults::colorForKey(const fe::UserDefaults& defaults, const std::string& key)
{
    std::optional<std::string> text = defaults.stringForKey(key);
    // An absent key and an unreadable text look the same to the caller.
    return text ? colorFromText(*text) : std::nullopt;
}

void TWColorDefaults::setColor(fe::UserDefaults& defaults, const QColor& color, const std::string& key)
{
    defaults.setString(key, textForColor(color));
}
