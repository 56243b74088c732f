#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "FeDecimal.h"

// The number format of one currency's amounts, shared by display and by the amount input fields:
// the symbol, one blank, then the sign and the digits, grouped in threes, with two decimals or none
// ("$ 1,234.50", "$ 0.00", "$ -1,234.50"; "¥ 1,235"). The three sections, positive, zero and
// negative, follow the pattern "%@ #,##0.00;%@ 0%@00;%@ -#,##0.00" (or "%@ #,##0;%@ 0;%@ -#,##0"),
// written out here as text rather than read by a pattern engine.
//
// The separators are values, not the C library's locale: the application hands the user's
// separators in with setLocaleSeparators (machines without locales still format correctly).
// Immutable once made; any thread.
class TLMoneyFormatter {
public:
    struct Separators {
        std::string decimal = ".";
        std::string grouping = ",";
    };

    TLMoneyFormatter(std::string currencySymbol, bool showsDecimals, Separators separators);

    // The user's separators, "." and "," until the application sets them. Thread-safe.
    static Separators localeSeparators();
    static void setLocaleSeparators(Separators separators);

    const std::string& currencySymbol() const { return m_symbol; }
    bool showsDecimals() const { return m_showsDecimals; }
    const std::string& decimalSeparator() const { return m_separators.decimal; }
    const std::string& groupingSeparator() const { return m_separators.grouping; }
    // The three sections with the symbol and the decimal separator put in: "$ #,##0.00;$ 0.00;$ -#,##0.00".
    std::string format() const;

    // Rounded half away from zero (2.675 → "$ 2.68"). Exactly zero takes the zero section; the sign
    // is the amount's, so -0.004 shows "$ -0.00". NaN shows the symbol and "NaN".
    std::string stringFromDecimal(const fe::Decimal& amount) const;
    // Reads what stringFromDecimal prints, and nothing else: blanks around the text; the symbol
    // optional, followed by any blanks; one "-" before or after the symbol; digits, grouped in
    // threes by the grouping separator or not grouped at all; the decimal separator and at least one
    // digit, any number of them. The whole text must be read: none for anything else.
    std::optional<fe::Decimal> decimalFromString(std::string_view text) const;

private:
    std::string m_symbol;
    bool m_showsDecimals;
    Separators m_separators;
};
