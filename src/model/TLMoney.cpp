/*
 * Turns amounts into display text and moves them between currencies. Arithmetic runs on exact
 * decimals, and doubles come in only through DecimalNumberFromDouble. The const getters fill two
 * caches in a chain: styledValue() needs description(), which needs formatter(), which may first
 * settle the currency. Changing the amount drops the styled value but leaves the formatter, since
 * that depends on the currency alone.
 */
#include "TLMoney.h"

#include "FeUserDefaults.h"
#include "TLECurrency.h"

namespace {

constexpr const char kShowDecimalsKey[] = "showDecimals";
constexpr const char kDefaultSymbol[] = "$";
constexpr const char kYenSymbol[] = "¥";

double rateOf(const TLECurrency* currency) { return currency == nullptr ? 1.0 : currency->effectiveConversion(); }

bool showsDecimals()
{
    // Registered as on by the application; a core without that registration shows them too.
    const fe::Value& value = fe::UserDefaults::standard().objectForKey(kShowDecimalsKey);
    return value.isNull() || fe::UserDefaults::standard().boolForKey(kShowDecimalsKey);
}

}  // namespace

fe::Decimal DecimalNumberFromDouble(double value) { return fe::Decimal::fromDouble(value); }

TLMoney::TLMoney(fe::Decimal amount, TLECurrency* currency, std::shared_ptr<const TLMoneyFormatter> formatter)
    : m_amount(amount), m_currency(currency), m_formatter(std::move(formatter))
{
}

TLMoney TLMoney::moneyWithAmount(double amount, TLECurrency* currency)
{
    return TLMoney(DecimalNumberFromDouble(amount), currency);
}

// The caches are left out on purpose, so a copy builds its formatter from the preference and
// symbol of that moment.
TLMoney::TLMoney(const TLMoney& other) : m_amount(other.m_amount), m_currency(other.m_currency) {}

TLMoney& TLMoney::operator=(const TLMoney& other)
{
    if (this != &other) {
        m_amount = other.m_amount;
        m_currency = other.m_currency;
        m_formatter.reset();
        m_styledValue.reset();
    }
    return *this;
}

void TLMoney::setAmount(const fe::Decimal& amount)
{
    m_amount = amount;
    m_styledValue.reset();
}

TLMoney TLMoney::convertToCurrency(TLECurrency* target) const
{
    if (target == m_currency) return TLMoney(*this);
    // The quotient is taken in double precision, as the rates are stored, and only then made exact.
    const fe::Decimal factor = DecimalNumberFromDouble(rateOf(m_currency) / rateOf(target));
    return TLMoney(m_amount / factor, target);
}

void TLMoney::add(const TLMoney& other) { setAmount(m_amount + other.convertToCurrency(m_currency).m_amount); }

const TLMoneyFormatter& TLMoney::formatter() const
{
    if (!m_formatter) {
        // This may still leave null when there is no base currency; formatterForCurrency then
        // falls back to the default symbol.
        if (m_currency == nullptr) m_currency = TLECurrency::baseCurrency();
        m_formatter = formatterForCurrency(m_currency);
    }
    return *m_formatter;
}

std::string TLMoney::description() const { return formatter().stringFromDecimal(m_amount); }

const TLStyledValue& TLMoney::styledValue() const
{
    if (!m_styledValue) {
        TLStyledValue value;
        value.text = description();
        value.red = m_amount.isNegative();
        m_styledValue = std::move(value);
    }
    return *m_styledValue;
}

std::unique_ptr<TLMoneyFormatter> TLMoney::formatterForCurrency(TLECurrency* currency)
{
    return formatterForCurrency(currency, TLMoneyFormatter::localeSeparators());
}

std::unique_ptr<TLMoneyFormatter> TLMoney::formatterForCurrency(TLECurrency* currency,
                                                                const TLMoneyFormatter::Separators& separators)
{
    if (currency == nullptr) currency = TLECurrency::baseCurrency();
    std::string symbol = kDefaultSymbol;
    if (currency != nullptr && currency->symbol()) symbol = *currency->symbol();
    // The yen test compares the symbol text, so any currency that shows this symbol loses its
    // decimals.
    const bool decimals = showsDecimals() && symbol != kYenSymbol;
    return std::make_unique<TLMoneyFormatter>(std::move(symbol), decimals, separators);
}
