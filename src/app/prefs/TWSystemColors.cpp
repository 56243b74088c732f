/*
 * Looks colours up in the application palette on each call, so a palette change shows at the next
 * call. Results are converted to RGB, the form in which blended does its arithmetic.
 */
#include "TWSystemColors.h"

#include <QApplication>
#include <QPalette>

QColor TWSystemColors::alternateSelectedControlColor()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight).toRgb();
}

QColor TWSystemColors::secondarySelectedControlColor()
{
    QPalette palette = QApplication::palette();
    QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
    // When both groups share one highlight, focus would make no visible difference, so the grey
    // below is used.
    if (inactive != palette.color(QPalette::Active, QPalette::Highlight)) return inactive.toRgb();
    return QColor::fromRgbF(0.83f, 0.83f, 0.83f);
}

std::vector<QColor> TWSystemColors::alternatingRowBackgroundColors()
{
    QPalette palette = QApplication::palette();
    return {palette.color(QPalette::Active, QPalette::Base).toRgb(),
            palette.color(QPalette::Active, QPalette::AlternateBase).toRgb()};
}

QColor TWSystemColors::blended(const QColor& color, double fraction, const QColor& other)
{
    QColor a = color.toRgb();
    QColor b = other.toRgb();
    // Going from 0.2 to 1.0 with fraction 0.25 gives 0.2 + 0.8 * 0.25 = 0.4. The fraction is not
    // clamped, so callers must keep it between 0 and 1.
    auto mix = [fraction](float x, float y) { return static_cast<float>(x + (y - x) * fraction); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}
