#pragma once

#include <functional>
#include <optional>
#include <string>

// What a money needs of its currency: the symbol it shows, its identity and its rate (units of it
// worth one unit of the base currency). The stored currency entity answers it; a money holds one
// without owning it.
class TLMoneyCurrency {
public:
    virtual ~TLMoneyCurrency() = default;
    // None when the currency has no symbol (shown as "$"); an empty symbol stays empty.
    virtual const std::optional<std::string>& symbol() const = 0;
    virtual int currencyId() const = 0;
    virtual double conversion() const = 0;
    virtual bool isBase() const = 0;

    // The base currency, or none when there are no currencies.
    static TLMoneyCurrency* baseCurrency();
    static void setBaseCurrencyProvider(std::function<TLMoneyCurrency*()> provider);
};
