#pragma once

#include <QLocale>

#include "TWFormatter.h"

// Dates in the locale's short date style, without time. Values are fe::Date (local calendar day
// of the instant), QDate or QDateTime; typed text reads back as local midnight of its day.
class TWDateFormatter : public TWFormatter {
public:
    explicit TWDateFormatter(QLocale::FormatType style = QLocale::ShortFormat, QLocale locale = QLocale());

    QString stringForObjectValue(const QVariant& value) const override;
    std::optional<QVariant> objectValueForString(const QString& text) const override;

    QLocale::FormatType style() const { return m_style; }

private:
    QLocale::FormatType m_style;
    QLocale m_locale;
};
