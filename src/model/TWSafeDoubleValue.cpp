/*
 * Reads a possibly missing number, with 0.0 standing for none.
 */
#include "TWSafeDoubleValue.h"

double TWSafeDoubleValue(const std::optional<double>& number) { return number.value_or(0.0); }

double TWSafeDoubleValue(const fe::Value& number) { return number.isNull() ? 0.0 : number.toDouble(); }
