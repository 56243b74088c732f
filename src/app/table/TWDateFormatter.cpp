/*
 * Converts between date values and the locale's text for them: each accepted kind is first reduced
 * to one QDate, and parsing gives the start of the day that was read.
 */
#include "TWDateFormatter.h"

#include <cmath>

#include <QDateTime>

#include "TWMetaTypes.h"

TWDateFormatter::TWDateFormatter(QLocale::FormatType style, QLocale locale) : m_style(style), m_locale(std::move(locale))
{
}

QString TWDateFormatter::stringForObjectValue(const QVariant& value) const
{
    QDate day;
    if (value.metaType() == QMetaType::fromType<fe::Date>()) {
        // Rounds down rather than toward zero, so instants before 1970 keep their day: -0.5
        // becomes -1, the last second before the epoch, where a plain cast would give 0.
        qint64 unixSeconds = static_cast<qint64>(std::floor(value.value<fe::Date>().sinceUnix()));
        day = QDateTime::fromSecsSinceEpoch(unixSeconds).date();
    } else if (value.typeId() == QMetaType::QDate) {
        day = value.toDate();
    } else if (value.typeId() == QMetaType::QDateTime) {
        day = value.toDateTime().toLocalTime().date();
    } else {
        return value.toString();
    }
    return m_locale.toString(day, m_style);
}

std::optional<QVariant> TWDateFormatter::objectValueForString(const QString& text) const
{
    QDate day = m_locale.toDate(text.trimmed(), m_style);
    if (!day.isValid()) return std::nullopt;
    QDateTime midnight = day.startOfDay();
    return QVariant::fromValue(fe::Date::fromUnix(static_cast<double>(midnight.toSecsSinceEpoch())));
}
