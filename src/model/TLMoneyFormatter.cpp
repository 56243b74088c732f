/*
 * Prints decimals as currency text and reads such text back. Both directions use the same symbol
 * and separators, held by the formatter, so text printed from a number can be parsed by the same
 * formatter. Parsing works by consuming a string_view from the front, and whatever is left over at
 * the end makes it fail. The process-wide locale separators are kept behind a mutex and handed out
 * as copies.
 */
#include "TLMoneyFormatter.h"

#include <mutex>

namespace {

std::mutex sSeparatorsMutex;
TLMoneyFormatter::Separators sLocaleSeparators;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool consume(std::string_view& text, std::string_view prefix)
{
    // An empty prefix counts as absent, so a formatter with an empty symbol or separator simply
    // skips that part.
    if (prefix.empty() || text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::string_view takeDigits(std::string_view& text)
{
    size_t n = 0;
    while (n < text.size() && isDigit(text[n])) ++n;
    const std::string_view digits = text.substr(0, n);
    text.remove_prefix(n);
    return digits;
}

// "1234567" → "1,234,567" with the given separator.
std::string grouped(std::string_view digits, const std::string& separator)
{
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        // The count of digits still to come decides: with "1234567" it is 6 at i = 1 and 3 at i =
        // 4, giving "1,234,567". The test on i keeps "123" from starting with a separator.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace

TLMoneyFormatter::TLMoneyFormatter(std::string currencySymbol, bool showsDecimals, Separators separators)
    : m_symbol(std::move(currencySymbol)), m_showsDecimals(showsDecimals), m_separators(std::move(separators))
{
}

TLMoneyFormatter::Separators TLMoneyFormatter::localeSeparators()
{
    std::lock_guard lock(sSeparatorsMutex);
    return sLocaleSeparators;
}

void TLMoneyFormatter::setLocaleSeparators(Separators separators)
{
    std::lock_guard lock(sSeparatorsMutex);
    sLocaleSeparators = std::move(separators);
}

std::string TLMoneyFormatter::format() const
{
    const std::string& s = m_symbol;
    if (!m_showsDecimals) return s + " #,##0;" + s + " 0;" + s + " -#,##0";
    return s + " #,##0.00;" + s + " 0" + m_separators.decimal + "00;" + s + " -#,##0.00";
}

std::string TLMoneyFormatter::stringFromDecimal(const fe::Decimal& amount) const
{
    if (amount.isNaN()) return m_symbol + " NaN";
    // This tests the amount before rounding, so 0.004 goes on to the positive branch and a true
    // zero never shows a sign.
    if (amount.isZero()) return m_symbol + (m_showsDecimals ? " 0" + m_separators.decimal + "00" : " 0");

    const int places = m_showsDecimals ? 2 : 0;
    // The magnitude is rounded on its own so that the sign stays the amount's: an amount that
    // rounds to zero still shows as negative, as its red colour says.
    const std::string fixed = amount.abs().toFixedString(places, fe::Decimal::Rounding::HalfAwayFromZero);
    const std::string_view digits(fixed);
    const size_t point = digits.find('.');

    std::string out = m_symbol;
    out += amount.isNegative() ? " -" : " ";
    // Without a decimal point, point is npos and substr takes the whole string.
    out += grouped(digits.substr(0, point), m_separators.grouping);
    if (point != std::string_view::npos) {
        out += m_separators.decimal;
        out += digits.substr(point + 1);
    }
    return out;
}

std::optional<fe::Decimal> TLMoneyFormatter::decimalFromString(std::string_view text) const
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);

    bool negative = consume(text, "-");
    if (consume(text, m_symbol)) {
        while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    }
    if (consume(text, "-")) {
        // A sign on both sides of the symbol, as in "-$ -5", is refused rather than cancelled out.
        if (negative) return std::nullopt;
        negative = true;
    }

    // The integer part: plain digits, or a group of one to three digits followed by groups of
    // exactly three, so that a text typed with the other convention's separators is refused
    // instead of being read as a different amount.
    std::string plain = negative ? "-" : "";
    const std::string_view first = takeDigits(text);
    if (first.empty()) return std::nullopt;
    plain += first;
    if (!m_separators.grouping.empty() && text.substr(0, m_separators.grouping.size()) == m_separators.grouping) {
        // Once a grouping separator follows, the first group may hold three digits at most:
        // "1234,567" is refused, while "1234567" passes without separators.
        if (first.size() > 3) return std::nullopt;
        while (consume(text, m_separators.grouping)) {
            const std::string_view group = takeDigits(text);
            // With "," as grouping, "1,5" ends here because its group has one digit; it is not
            // read as 15.
            if (group.size() != 3) return std::nullopt;
            plain += group;
        }
    }

    if (consume(text, m_separators.decimal)) {
        const std::string_view fraction = takeDigits(text);
        if (fraction.empty()) return std::nullopt;
        plain += '.';
        plain += fraction;
    }
    if (!text.empty()) return std::nullopt;
    return fe::Decimal::parse(plain);
}
