#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace fe {

// An exact decimal number of up to 38 significant digits times a power of ten: the value type of
// money arithmetic, where doubles would turn 0.3 - 0.1 - 0.2 into a tiny negative number.
//
// Sums and differences are exact while the result fits in 38 digits; products, quotients and
// longer sums round to 38 digits, half away from zero. Nothing throws: division by zero,
// non-finite doubles and results beyond the exponent range give NaN, which every operation passes
// on and which compares unordered (NaN != NaN). Zero has no sign: -0 does not exist, so
// "-0.00" can never come out of toString. Plain value; any thread.
class Decimal {
public:
    static constexpr int kMaxDigits = 38;
    // The lowest and highest power of ten that a digit may stand for. Wide enough for every
    // finite double, so fromDouble never overflows.
    static constexpr int kMinExponent = -400;
    static constexpr int kMaxExponent = 400;

    enum class Rounding {
        HalfUp,            // ties toward +infinity: 2.5 → 3, -2.5 → -2
        HalfAwayFromZero,  // ties away from zero: 2.5 → 3, -2.5 → -3 (what a display shows)
    };

    constexpr Decimal() = default;
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Decimal(T value)  // implicit, so that `amount + 1` and `amount == 0` read naturally
    {
        if constexpr (std::is_signed_v<T>) {
            const bool negative = value < 0;
            const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            setInteger(negative, magnitude);
        } else {
            setInteger(false, static_cast<uint64_t>(value));
        }
    }
    // A double must go through fromDouble, which says how its digits are chosen.
    Decimal(double) = delete;

    static Decimal nan();
    // The shortest decimal that reads back as the same double (std::to_chars), so 0.1 is exactly
    // 0.1. NaN for infinities and NaN; -0.0 gives 0.
    static Decimal fromDouble(double value);
    // Plain decimal text: an optional sign, digits with at most one '.', at least one digit; no
    // blanks, no exponent, no grouping. Digits beyond the 38th significant one are rounded half
    // away from zero. Empty for anything else.
    static std::optional<Decimal> parse(std::string_view text);

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_high == 0 && m_low == 0; }
    bool isNegative() const { return m_negative; }

    // The nearest double (correctly rounded); NaN for NaN.
    double toDouble() const;
    // Plain decimal text with no exponent and no trailing zeros ("0.1", "-12.5", "1000"), "NaN".
    std::string toString() const;
    // The value rounded to `places` decimals and written with exactly that many ("2.68", "-3.00",
    // "0.00"); `places` below 0 is taken as 0.
    std::string toFixedString(int places, Rounding rounding = Rounding::HalfAwayFromZero) const;

    // Rounded to `places` digits after the point (a negative count rounds to tens, hundreds...).
    Decimal rounded(int places, Rounding rounding = Rounding::HalfUp) const;
    Decimal negated() const;
    Decimal abs() const;

    Decimal operator-() const { return negated(); }
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }
    Decimal& operator/=(const Decimal& other) { return *this = *this / other; }

    // Compares values, not representations: 1.50 and 1.5 are equal. NaN is unordered.
    friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

private:
    void setInteger(bool negative, uint64_t magnitude);

    // The coefficient (at most 38 digits, no trailing zeros) in two halves, so that the header
    // needs no compiler extension; the arithmetic works on it as one 128-bit number.
    uint64_t m_high = 0;
    uint64_t m_low = 0;
    int32_t m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;

    friend struct DecimalAccess;
};

}  // namespace fe
