#pragma once

#include <optional>

#include "FeValue.h"

// A number's double value, 0.0 for none (the pie chart's values may be missing).
double TWSafeDoubleValue(const std::optional<double>& number);
// The same for a property-list value: numbers convert, the null value gives 0.0.
double TWSafeDoubleValue(const fe::Value& number);
