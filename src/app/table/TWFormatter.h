#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QVariant>

// Turns a cell's or a field's object value into its text and typed text back into a value.
// Formatters are shared between the columns and fields that use them; main thread only.
class TWFormatter {
public:
    virtual ~TWFormatter() = default;

    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    // The value a typed text stands for; nullopt when the text does not read (never a prefix).
    virtual std::optional<QVariant> objectValueForString(const QString& text) const = 0;
    // The colour the value is shown in; invalid for the view's own.
    virtual QColor textColorForObjectValue(const QVariant& value) const { return {}; }

    // A money format that follows the "showDecimals" preference: with two decimals or none. The
    // plain number formatter takes the preference's formats; the currency formatter keeps its
    // symbol. Other formatters ignore it.
    static void update(TWFormatter* formatter, bool showDecimals);

protected:
    // Called by update for formatters other than the plain number formatter.
    virtual void showDecimalsChanged(bool showDecimals) {}
};
