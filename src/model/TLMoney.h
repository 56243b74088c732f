#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FeDecimal.h"
#include "TLMoneyFormatter.h"

class TLECurrency;

// The display form of a money for a table cell: right-aligned, cut at the head when the cell is too
// narrow (so the last digits stay visible), red when the amount is negative.
struct TLStyledValue {
    enum class Alignment { Right };
    enum class Truncation { Head };

    std::string text;
    bool red = false;
    Alignment alignment = Alignment::Right;
    Truncation truncation = Truncation::Head;
};

// The turn of a double into an exact decimal that every double entering a money takes: the
// shortest decimal that reads back as the same double, so 0.1 is exactly 0.1.
fe::Decimal DecimalNumberFromDouble(double value);

// An exact amount (fe::Decimal; no double enters the arithmetic) in a currency.
//
// The currency is a plain reference, not owned: the connection's identity map owns currencies, so
// moneys must be released before their connection closes. No currency means the base currency;
// formatting such a money, and converting any money with a currency, reads the default database.
//
// Conversion never fails: a rate that is not a positive finite number converts as 1.0 (logged once
// per currency), and the base currency converts at 1.0 whatever rate it has stored. An amount that
// cannot be computed is NaN, which every later operation passes on.
//
// The formatter and the styled value are built on first use and kept: a later change of the
// "showDecimals" preference or of the currency's symbol reaches only new moneys. A copy takes the
// amount and the currency only. Main thread, like the currencies.
class TLMoney {
public:
    // Zero in the base currency.
    TLMoney() = default;
    // Keeps all three; a formatter given here is the money's formatter for good.
    explicit TLMoney(fe::Decimal amount, TLECurrency* currency = nullptr,
                     std::shared_ptr<const TLMoneyFormatter> formatter = nullptr);
    static TLMoney moneyWithAmount(double amount, TLECurrency* currency = nullptr);
    static TLMoney moneyWithMoney(const TLMoney& other) { return TLMoney(other); }

    TLMoney(const TLMoney& other);
    TLMoney& operator=(const TLMoney& other);
    TLMoney(TLMoney&&) noexcept = default;
    TLMoney& operator=(TLMoney&&) noexcept = default;

    const fe::Decimal& amount() const { return m_amount; }
    // Replaces the amount; the styled value is made again when next asked for.
    void setAmount(const fe::Decimal& amount);
    TLECurrency* currency() const { return m_currency; }
    // The amount as a double, in the money's own currency.
    double doubleValue() const { return m_amount.toDouble(); }

    // A new money in `target` (none: the base currency): the amount divided by the quotient of the
    // source and target rates. The very same currency gives a plain copy.
    TLMoney convertToCurrency(TLECurrency* target) const;
    TLMoney convertToBaseCurrency() const { return convertToCurrency(nullptr); }
    // Adds `other`, converted into this money's currency; this money keeps its currency.
    void add(const TLMoney& other);

    // The amount in this money's format. A money without currency takes the base currency object
    // as its currency first (its conversions give the same results).
    std::string description() const;
    std::string stringValue() const { return description(); }
    const TLStyledValue& styledValue() const;
    // The formatter of amounts in `currency` (none: the base currency), with the user's separators or
    // the given ones. The symbol is the currency's, "$" when it has none; "¥" and the preference
    // "showDecimals" off (it is on unless set) show no decimals.
    static std::unique_ptr<TLMoneyFormatter> formatterForCurrency(TLECurrency* currency);
    static std::unique_ptr<TLMoneyFormatter> formatterForCurrency(TLECurrency* currency,
                                                                  const TLMoneyFormatter::Separators& separators);

private:
    const TLMoneyFormatter& formatter() const;

    fe::Decimal m_amount;
    // Mutable: formatting resolves "no currency" to the base currency object and fills the caches.
    mutable TLECurrency* m_currency = nullptr;
    mutable std::shared_ptr<const TLMoneyFormatter> m_formatter;
    mutable std::optional<TLStyledValue> m_styledValue;
};
