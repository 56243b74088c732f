/*
 * Reads a decimal out of a QVariant by its exact stored type, without QVariant's own conversions,
 * so text such as "12" and booleans give nullopt.
 */
#include "TWMetaTypes.h"

std::optional<fe::Decimal> TWDecimalFromVariant(const QVariant& value)
{
    if (!value.isValid()) return std::nullopt;
    if (value.metaType() == QMetaType::fromType<fe::Decimal>()) return value.value<fe::Decimal>();
    if (value.metaType() == QMetaType::fromType<TLMoney>()) return value.value<TLMoney>().amount();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong: return fe::Decimal(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    // Unsigned types are read apart from signed ones, since values above 9223372036854775807 do
    // not fit a signed 64-bit integer.
    case QMetaType::ULongLong: return fe::Decimal(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: return fe::Decimal::fromDouble(value.toDouble());
    default: return std::nullopt;
    }
}
