/*
 * Keeps one integer, the change number, in TLESetting under a single key that reader and writer
 * share.
 */
#include "TLEFinancialInstitute.h"

#include "TLESetting.h"

namespace {
const char kChangeNumberSetting[] = "changeNumber";
}  // namespace

int TLEFinancialInstitute::changeNumber() { return TLESetting::intValueForName(kChangeNumberSetting); }

void TLEFinancialInstitute::setChangeNumber(int changeNumber) { TLESetting::setIntValue(changeNumber, kChangeNumberSetting); }
