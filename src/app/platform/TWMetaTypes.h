#pragma once

#include <QMetaType>
#include <QVariant>

#include "FeDate.h"
#include "FeDecimal.h"
#include "TLMoney.h"

// The core's value types, carried in QVariant between the data sources and the formatters.
Q_DECLARE_METATYPE(fe::Decimal)
Q_DECLARE_METATYPE(fe::Date)
Q_DECLARE_METATYPE(TLMoney)
Q_DECLARE_METATYPE(TLStyledValue)

// Reads a number from any numeric QVariant (fe::Decimal, a TLMoney's amount, integers, doubles);
// nullopt otherwise.
std::optional<fe::Decimal> TWDecimalFromVariant(const QVariant& value);
