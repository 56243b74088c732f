#pragma once

#include <memory>

#include "TLMoney.h"
#include "TWFormatter.h"

// The amount format of one currency, as the model makes it (TLMoney::formatterForCurrency), for
// money columns and amount fields: "€ 1,234.50", negative amounts in red. When the "showDecimals"
// preference changes the format keeps its symbol and separators and only gains or drops its
// decimals ("¥" never shows any). Values are fe::Decimal, TLMoney (its amount) or plain numbers;
// typed text reads back as fe::Decimal.
class TWCurrencyFormatter : public TWFormatter {
public:
    explicit TWCurrencyFormatter(std::unique_ptr<TLMoneyFormatter> formatter);
    // The formatter of `currency` (none: the base currency) with the user's separators.
    static std::shared_ptr<TWCurrencyFormatter> forCurrency(TLECurrency* currency);

    const TLMoneyFormatter& moneyFormatter() const { return *m_formatter; }

    QString stringForObjectValue(const QVariant& value) const override;
    std::optional<QVariant> objectValueForString(const QString& text) const override;
    QColor textColorForObjectValue(const QVariant& value) const override;

protected:
    void showDecimalsChanged(bool showDecimals) override;

private:
    std::unique_ptr<TLMoneyFormatter> m_formatter;
};
