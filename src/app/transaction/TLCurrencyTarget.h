#pragma once

class TLECurrency;

// What the currency calculator answers to the sheet that opened it: the currency and the amount
// the user entered, and that amount converted into the sheet's currency. Main thread only.
class TLCurrencyTarget {
public:
    virtual ~TLCurrencyTarget() = default;
    virtual void setOriginalCurrency(TLECurrency* currency, double originalAmount, double targetAmount) = 0;
};
