#pragma once

#include <vector>

#include <QColor>

// The platform colours the tables are drawn with, taken from the application's palette, and the
// colour arithmetic they need. Main thread only.
class TWSystemColors {
public:
    // The selected rows of the table that has the focus.
    static QColor alternateSelectedControlColor();
    // The selected rows of a table without the focus: the palette's inactive highlight when it
    // differs from the active one, else a light grey.
    static QColor secondarySelectedControlColor();
    // The two alternating row colours: base and alternate base.
    static std::vector<QColor> alternatingRowBackgroundColors();

    // `fraction` (0..1) of the way from `color` to `other`, in RGB, alpha too.
    static QColor blended(const QColor& color, double fraction, const QColor& other);
    // Towards white, and towards black.
    static QColor highlighted(const QColor& color, double level) { return blended(color, level, Qt::white); }
    static QColor shadowed(const QColor& color, double level) { return blended(color, level, Qt::black); }
};
