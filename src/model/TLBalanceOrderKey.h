#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "FeDate.h"
#include "FeValue.h"
#include "TLUid.h"

// A transaction's place in the running balance, taken once so that sorting many transactions
// compares plain values: the date (none first), then the type name or check number compared
// ignoring case with digit runs as numbers (check 99 before check 100, digits before letters; none
// as the empty text), then the UID's eight bytes (none as eight zero bytes).
//
// The order is a strict weak ordering. Equal keys are possible only for two records of one UID.
// Plain value; any thread.
class TLBalanceOrderKey {
public:
    TLBalanceOrderKey(std::optional<fe::Date> date, std::string_view typeText, const std::optional<fe::Data>& uid);

    // Negative, zero or positive as this key sorts before, with or after `other`.
    int compare(const TLBalanceOrderKey& other) const;
    bool operator<(const TLBalanceOrderKey& other) const { return compare(other) < 0; }

    // The texts compared as the balance order compares type names and check numbers: case
    // folded, runs of ASCII digits by their value (leading zeros do not count).
    static int compareNumericIgnoringCase(std::string_view a, std::string_view b);

private:
    static int compareFolded(std::string_view a, std::string_view b);

    std::optional<fe::Date> m_date;
    std::string m_foldedText;
    CUID m_uid{};
};
