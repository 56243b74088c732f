/*
 * Shows and reads the amounts of one currency by handing both directions to a TLMoneyFormatter it
 * owns. Values go through TWDecimalFromVariant before they become text or a colour, and typed text
 * comes back as an fe::Decimal in a QVariant. A change of the decimals preference replaces the
 * owned formatter, so a reference from moneyFormatter() lasts only until then.
 */
#include "TWCurrencyFormatter.h"

#include "TWMetaTypes.h"

TWCurrencyFormatter::TWCurrencyFormatter(std::unique_ptr<TLMoneyFormatter> formatter) : m_formatter(std::move(formatter)) {}

std::shared_ptr<TWCurrencyFormatter> TWCurrencyFormatter::forCurrency(TLECurrency* currency)
{
    return std::make_shared<TWCurrencyFormatter>(TLMoney::formatterForCurrency(currency));
}

QString TWCurrencyFormatter::stringForObjectValue(const QVariant& value) const
{
    std::optional<fe::Decimal> amount = TWDecimalFromVariant(value);
    if (!amount) return value.toString();
    return QString::fromStdString(m_formatter->stringFromDecimal(*amount));
}

std::optional<QVariant> TWCurrencyFormatter::objectValueForString(const QString& text) const
{
    std::optional<fe::Decimal> amount = m_formatter->decimalFromString(text.toStdString());
    if (!amount) return std::nullopt;
    return QVariant::fromValue(*amount);
}

QColor TWCurrencyFormatter::textColorForObjectValue(const QVariant& value) const
{
    std::optional<fe::Decimal> amount = TWDecimalFromVariant(value);
    return amount && amount->isNegative() ? QColor(Qt::red) : QColor();
}

void TWCurrencyFormatter::showDecimalsChanged(bool showDecimals)
{
    // The symbol stays the currency's; only the decimals follow the preference. The yen is shown
    // without decimals whatever it says, as formatterForCurrency makes it.
    const std::string& symbol = m_formatter->currencySymbol();
    bool decimals = showDecimals && symbol != "¥";
    if (decimals == m_formatter->showsDecimals()) return;
    TLMoneyFormatter::Separators separators{m_formatter->decimalSeparator(), m_formatter->groupingSeparator()};
    // The new formatter is complete before the assignment destroys the old one, so symbol may
    // still refer into the old one while it is read here.
    m_formatter = std::make_unique<TLMoneyFormatter>(symbol, decimals, separators);
}
