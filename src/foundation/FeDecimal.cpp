/*
 * Carries out decimal arithmetic on a 128-bit coefficient, a power of ten and a sign. Addition,
 * multiplication, division and parsing reduce whatever doesn't fit 38 digits to one guard digit
 * and a sticky flag, so that finish can round a result once and pass it on to canonical. canonical
 * strips trailing zeros, drops the sign of zero and turns too high an exponent into NaN; toString
 * relies on that form to print no needless zeros. Wide supplies the integer for intermediate
 * results beyond 128 bits. The public members and operators at the end mostly forward to
 * DecimalAccess, and the only shared state is a constant table.
 */
#include "FeDecimal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace fe {

// __extension__ keeps GCC and Clang from warning about this non-standard type in pedantic builds.
__extension__ typedef unsigned __int128 Uint128;

namespace {

constexpr int kGuardDigits = 40;  // digits computed past the first one before rounding to 38

// Powers of ten from 10^0 to 10^38, computed at compile time. 2^128 is about 3.4 × 10^38, so the
// last entry still fits and one more would overflow.
struct Pow10Table {
    Uint128 value[Decimal::kMaxDigits + 1];
    constexpr Pow10Table() : value()
    {
        value[0] = 1;
        for (int i = 1; i <= Decimal::kMaxDigits; ++i) value[i] = value[i - 1] * 10;
    }
};
constexpr Pow10Table kPow10;
// The largest power of ten that fits 64 bits, hence the chunks of 19 digits in digitsOf and
// multiplyPow10.
constexpr uint64_t kPow10To19 = 10000000000000000000ULL;

// Counts decimal digits by comparing with the table instead of dividing. Zero counts as one digit,
// so a caller that needs the leading position must deal with zero first. Values from 10^38 up give
// 39; the bound on n is tested first to keep the index inside the table.
int digitCount(Uint128 v)
{
    int n = 1;
    while (n <= Decimal::kMaxDigits && v >= kPow10.value[n]) ++n;
    return n;
}

std::string digitsOf(Uint128 v)
{
    // Chunks of 19 digits keep the slow 128-bit divisions to two at most.
    if (v <= std::numeric_limits<uint64_t>::max()) return std::to_string(static_cast<uint64_t>(v));
    std::string low = std::to_string(static_cast<uint64_t>(v % kPow10To19));
    std::string high = digitsOf(v / kPow10To19);
    // The lower chunk needs its leading zeros back: 5 × 10^19 + 7 splits into "5" and "7", and the
    // 18 zeros put between them restore the 20 digits.
    return high + std::string(19 - low.size(), '0') + low;
}

// An unsigned integer wide enough for the exact intermediate results: two aligned 38-digit
// coefficients 78 digits apart, a 76-digit product, or a dividend of 78 digits.
struct Wide {
    static constexpr int kLimbs = 6;
    uint64_t limb[kLimbs] = {};

    static Wide from(Uint128 v)
    {
        Wide w;
        w.limb[0] = static_cast<uint64_t>(v);
        w.limb[1] = static_cast<uint64_t>(v >> 64);
        return w;
    }
    bool isZero() const
    {
        for (uint64_t l : limb)
            if (l) return false;
        return true;
    }
    bool fitsUint128() const
    {
        for (int i = 2; i < kLimbs; ++i)
            if (limb[i]) return false;
        return true;
    }
    Uint128 toUint128() const { return (static_cast<Uint128>(limb[1]) << 64) | limb[0]; }
    // fitsUint128 has to come first, because toUint128 looks at the two lowest limbs only.
    bool lessThanPow10To38() const { return fitsUint128() && toUint128() < kPow10.value[Decimal::kMaxDigits]; }

    // Works from the lowest limb up. A product of two 64-bit numbers plus a 64-bit carry stays
    // below 2^128, so p can't overflow. A carry out of the top limb is dropped, so the caller must
    // keep the result within 384 bits.
    void multiplySmall(uint64_t m)
    {
        uint64_t carry = 0;
        for (uint64_t& l : limb) {
            const Uint128 p = static_cast<Uint128>(l) * m + carry;
            l = static_cast<uint64_t>(p);
            carry = static_cast<uint64_t>(p >> 64);
        }
    }
    // Multiplies in steps of 19 digits: n = 40 takes two steps of 10^19 and one of 10^2. With n =
    // 0 the number stays as it is.
    void multiplyPow10(int64_t n)
    {
        for (; n >= 19; n -= 19) multiplySmall(kPow10To19);
        if (n > 0) multiplySmall(static_cast<uint64_t>(kPow10.value[n]));
    }
    // Long division from the top limb down; the quotient replaces the number and the remainder is
    // returned. Since rem is below d, cur / d is below 2^64 and the narrowing loses nothing.
    // finish calls this with 10 to take off the last digit.
    uint32_t divideSmall(uint32_t d)
    {
        uint64_t rem = 0;
        for (int i = kLimbs - 1; i >= 0; --i) {
            const Uint128 cur = (static_cast<Uint128>(rem) << 64) | limb[i];
            limb[i] = static_cast<uint64_t>(cur / d);
            rem = static_cast<uint64_t>(cur % d);
        }
        return static_cast<uint32_t>(rem);
    }
    void addSmall(uint64_t v)
    {
        for (uint64_t& l : limb) {
            l += v;
            if (l >= v) return;
            v = 1;
        }
    }
    void add(const Wide& o)
    {
        uint64_t carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            const Uint128 s = static_cast<Uint128>(limb[i]) + o.limb[i] + carry;
            limb[i] = static_cast<uint64_t>(s);
            carry = static_cast<uint64_t>(s >> 64);
        }
    }
    // Requires *this >= o.
    void subtract(const Wide& o)
    {
        uint64_t borrow = 0;
        for (int i = 0; i < kLimbs; ++i) {
            const uint64_t before = limb[i];
            limb[i] = before - o.limb[i] - borrow;
            // Equal limbs must also pass on an incoming borrow: 0 - 0 - 1 wraps to 2^64 - 1 and
            // takes one from the next limb.
            borrow = (before < o.limb[i] || (before == o.limb[i] && borrow)) ? 1 : 0;
        }
    }
    int compare(const Wide& o) const
    {
        for (int i = kLimbs - 1; i >= 0; --i)
            if (limb[i] != o.limb[i]) return limb[i] < o.limb[i] ? -1 : 1;
        return 0;
    }
    int bitLength() const
    {
        for (int i = kLimbs - 1; i >= 0; --i)
            if (limb[i]) return i * 64 + 64 - __builtin_clzll(limb[i]);
        return 0;
    }
    bool bit(int i) const { return (limb[i / 64] >> (i % 64)) & 1; }
    void setBit(int i) { limb[i / 64] |= uint64_t{1} << (i % 64); }

    // Splits both factors into 64-bit halves and adds the four partial products, the two cross
    // products shifted by one limb and the product of the high halves by two.
    static Wide product(Uint128 a, Uint128 b)
    {
        const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
        const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
        Wide w;
        const Wide parts[4] = {fromShifted(static_cast<Uint128>(a0) * b0, 0), fromShifted(static_cast<Uint128>(a0) * b1, 1),
                               fromShifted(static_cast<Uint128>(a1) * b0, 1), fromShifted(static_cast<Uint128>(a1) * b1, 2)};
        for (const Wide& p : parts) w.add(p);
        return w;
    }
    static Wide fromShifted(Uint128 v, int limbs)
    {
        Wide w;
        w.limb[limbs] = static_cast<uint64_t>(v);
        w.limb[limbs + 1] = static_cast<uint64_t>(v >> 64);
        return w;
    }
    // Divides by d (0 < d < 2^127), returning the remainder. The remainder stays below d, so
    // doubling it plus one bit still fits 128 bits.
    Uint128 divide(Uint128 d)
    {
        Wide q;
        Uint128 r = 0;
        // Binary long division, one quotient bit per step. For 7 / 2 the bits 1, 1, 1 make r 1,
        // then 3 (subtract, set bit 1, leaving 1), then 3 again (subtract, set bit 0): quotient 3,
        // remainder 1. A zero dividend skips the loop and returns 0.
        for (int i = bitLength() - 1; i >= 0; --i) {
            r = (r << 1) | (bit(i) ? 1 : 0);
            if (r >= d) {
                r -= d;
                q.setBit(i);
            }
        }
        *this = q;
        return r;
    }
};

bool roundsAway(int guard, bool sticky, bool negative, Decimal::Rounding rounding)
{
    if (guard != 5) return guard > 5;
    if (sticky) return true;
    return rounding == Decimal::Rounding::HalfAwayFromZero || !negative;
}

}  // namespace

// The friend through which this code reads and builds the private fields as one 128-bit
// coefficient. Non-zero results are built in canonical, which keeps the coefficient free of
// trailing zeros.
struct DecimalAccess {
    static Uint128 coefficient(const Decimal& d) { return (static_cast<Uint128>(d.m_high) << 64) | d.m_low; }

    static Decimal zero() { return Decimal(); }

    // c < 10^38 and e >= kMinExponent; strips trailing zeros and checks the top of the range.
    static Decimal canonical(bool negative, Uint128 c, int64_t e)
    {
        // Zero has to leave here: the loop below would never end for it, and a default Decimal
        // carries no sign.
        if (c == 0) return Decimal();
        while (c % 10 == 0) {
            c /= 10;
            ++e;
        }
        // Tests the position of the leading digit, not the exponent alone: 25 × 10^400 has its
        // first digit at 401 and becomes NaN.
        if (e + digitCount(c) - 1 > Decimal::kMaxExponent) return Decimal::nan();
        Decimal d;
        d.m_high = static_cast<uint64_t>(c >> 64);
        d.m_low = static_cast<uint64_t>(c);
        d.m_exponent = static_cast<int32_t>(e);
        d.m_negative = negative;
        return d;
    }

    // Rounds an exact value w × 10^e to 38 digits and the exponent range. `guard` is the
    // digit just below w's last one and `sticky` whether anything non-zero lies below that, for
    // callers that have already dropped digits.
    static Decimal finish(bool negative, Wide w, int64_t e, int guard, bool sticky, Decimal::Rounding rounding)
    {
        // Drops one digit per turn until both limits hold. The old guard moves into sticky before
        // the new one replaces it, so the rounding below happens once, on the full information.
        // With 7 × 10^-401 one turn leaves w = 0, guard 7 and exponent -400, which rounds to 1 ×
        // 10^-400.
        while (!w.lessThanPow10To38() || e < Decimal::kMinExponent) {
            if (w.isZero()) {
                // Only the exponent is out of range: everything left sits below the lowest digit.
                sticky = sticky || guard != 0;
                guard = 0;
                e = Decimal::kMinExponent;
                break;
            }
            sticky = sticky || guard != 0;
            guard = static_cast<int>(w.divideSmall(10));
            ++e;
        }
        Uint128 c = w.toUint128();
        if (roundsAway(guard, sticky, negative, rounding)) {
            ++c;
            // Rounding up 38 nines gives 10^38, one digit too many; 10^37 with the exponent raised
            // by one is the same value.
            if (c == kPow10.value[Decimal::kMaxDigits]) {
                c = kPow10.value[Decimal::kMaxDigits - 1];
                ++e;
            }
        }
        return canonical(negative, c, e);
    }

    // The power of ten of the leading digit: 12.5 is 125 × 10^-1, so the answer is -1 + 3 - 1 = 1.
    // Meaningful for non-zero numbers only.
    static int top(const Decimal& d) { return d.m_exponent + digitCount(coefficient(d)) - 1; }

    // Compares absolute values of two non-zero numbers. For 1.5 and 1.25 both leading positions
    // are 0, so 15 is scaled to 150 and compared with 125.
    static int compareMagnitude(const Decimal& a, const Decimal& b)
    {
        const int ta = top(a), tb = top(b);
        if (ta != tb) return ta < tb ? -1 : 1;
        // Same leading position: line the last digits up; the shift stays within 38 digits.
        Uint128 ca = coefficient(a), cb = coefficient(b);
        if (a.m_exponent > b.m_exponent) ca *= kPow10.value[a.m_exponent - b.m_exponent];
        if (b.m_exponent > a.m_exponent) cb *= kPow10.value[b.m_exponent - a.m_exponent];
        return ca == cb ? 0 : (ca < cb ? -1 : 1);
    }

    // Serves both + and -: negateB flips the sign of b, and the rest works on the signs na and nb.
    // Equal exponents take a short path in 128 bits, far apart operands are reduced to a sticky
    // flag, and the others are aligned in Wide.
    static Decimal add(const Decimal& a, const Decimal& b, bool negateB)
    {
        if (a.m_nan || b.m_nan) return Decimal::nan();
        if (b.isZero()) return a;
        const bool nb = b.m_negative != negateB;
        if (a.isZero()) return canonical(nb, coefficient(b), b.m_exponent);
        const bool na = a.m_negative;
        const Uint128 ca = coefficient(a), cb = coefficient(b);
        const auto rounding = Decimal::Rounding::HalfAwayFromZero;

        if (a.m_exponent == b.m_exponent) {
            if (na == nb) {
                const Uint128 s = ca + cb;  // both below 10^38 < 2^127
                if (s < kPow10.value[Decimal::kMaxDigits]) return canonical(na, s, a.m_exponent);
                return finish(na, Wide::from(s), a.m_exponent, 0, false, rounding);
            }
            if (ca == cb) return zero();
            return ca > cb ? canonical(na, ca - cb, a.m_exponent) : canonical(nb, cb - ca, a.m_exponent);
        }

        // x is the operand with the higher leading digit.
        const bool aLeads = top(a) >= top(b);
        const Decimal& x = aLeads ? a : b;
        const Decimal& y = aLeads ? b : a;
        const bool nx = aLeads ? na : nb;
        const bool ny = aLeads ? nb : na;
        const int tx = top(x);
        if (top(y) < tx - kGuardDigits) {
            // y lies wholly below the guard digits: it can only decide a tie, so it becomes a
            // non-zero remainder. x - y = (x - 1 unit) + (1 unit - y) with 0 < 1 unit - y < 1 unit.
            const int64_t shift = kGuardDigits + 1 - digitCount(coefficient(x));
            Wide w = Wide::from(coefficient(x));
            w.multiplyPow10(shift);
            if (nx != ny) w.subtract(Wide::from(1));
            return finish(nx, w, x.m_exponent - shift, 0, true, rounding);
        }
        const int64_t e = std::min(a.m_exponent, b.m_exponent);
        Wide wa = Wide::from(ca), wb = Wide::from(cb);
        wa.multiplyPow10(a.m_exponent - e);
        wb.multiplyPow10(b.m_exponent - e);
        if (na == nb) {
            wa.add(wb);
            return finish(na, wa, e, 0, false, rounding);
        }
        // With opposite signs the smaller magnitude is taken from the larger, as subtract
        // requires, and the result has the sign of the larger.
        const int order = wa.compare(wb);
        if (order == 0) return zero();
        if (order > 0) {
            wa.subtract(wb);
            return finish(na, wa, e, 0, false, rounding);
        }
        wb.subtract(wa);
        return finish(nb, wb, e, 0, false, rounding);
    }

    // The product of up to 76 digits is exact, so the only rounding is the one in finish.
    static Decimal multiply(const Decimal& a, const Decimal& b)
    {
        if (a.m_nan || b.m_nan) return Decimal::nan();
        if (a.isZero() || b.isZero()) return zero();
        const bool negative = a.m_negative != b.m_negative;
        const int64_t e = static_cast<int64_t>(a.m_exponent) + b.m_exponent;
        return finish(negative, Wide::product(coefficient(a), coefficient(b)), e, 0, false,
                      Decimal::Rounding::HalfAwayFromZero);
    }

    static Decimal divide(const Decimal& a, const Decimal& b)
    {
        if (a.m_nan || b.m_nan || b.isZero()) return Decimal::nan();
        if (a.isZero()) return zero();
        const Uint128 ca = coefficient(a), cb = coefficient(b);
        // Scale the dividend so that the quotient has at least 40 digits: two below the 38 kept.
        const int64_t k = kGuardDigits + digitCount(cb) - digitCount(ca);
        Wide n = Wide::from(ca);
        n.multiplyPow10(k);
        const Uint128 remainder = n.divide(cb);
        const int64_t e = static_cast<int64_t>(a.m_exponent) - b.m_exponent - k;
        return finish(a.m_negative != b.m_negative, n, e, 0, remainder != 0, Decimal::Rounding::HalfAwayFromZero);
    }

    static Decimal rounded(const Decimal& d, int places, Decimal::Rounding rounding)
    {
        if (d.m_nan || d.isZero()) return d;
        const int64_t target = -static_cast<int64_t>(places);
        if (d.m_exponent >= target) return d;
        const int64_t drop = target - d.m_exponent;
        Uint128 c = coefficient(d);
        const int digits = digitCount(c);
        // The test is > and not >=, because with as many digits dropped as there are the first one
        // is the guard: 0.5 at 0 places can still round to 1, while 0.04 can't.
        if (drop > digits) return zero();  // below a tenth of the unit kept
        int guard = 0;
        bool sticky = false;
        for (int64_t i = 0; i < drop; ++i) {
            sticky = sticky || guard != 0;
            guard = static_cast<int>(c % 10);
            c /= 10;
        }
        if (roundsAway(guard, sticky, d.m_negative, rounding)) ++c;
        return canonical(d.m_negative, c, target);
    }

    // Digits, '.', an optional exponent when asked for; see Decimal::parse.
    static std::optional<Decimal> parse(std::string_view text, bool allowExponent)
    {
        size_t i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        Uint128 c = 0;
        int kept = 0;
        int64_t e = 0;
        // -1 means that no digit has been dropped yet, which a dropped 0 must be told apart from.
        int guard = -1;
        bool sticky = false;
        bool anyDigit = false;
        bool seenPoint = false;
        for (; i < text.size(); ++i) {
            const char ch = text[i];
            if (ch == '.') {
                if (seenPoint) return std::nullopt;
                seenPoint = true;
                continue;
            }
            if (ch < '0' || ch > '9') break;
            anyDigit = true;
            const int digit = ch - '0';
            // Leading zeros don't use up the 38 digits, but after the point they still lower the
            // exponent: "0.05" gives c = 5 and e = -2.
            if (kept == 0 && digit == 0) {
                if (seenPoint) --e;
            } else if (kept < Decimal::kMaxDigits) {
                c = c * 10 + digit;
                ++kept;
                if (seenPoint) --e;
            } else {
                if (guard < 0)
                    guard = digit;
                else
                    sticky = sticky || digit != 0;
                // A dropped digit before the point still counts as a place, so the exponent rises
                // in its stead; after the point it needs no adjustment.
                if (!seenPoint) ++e;
            }
        }
        if (!anyDigit) return std::nullopt;
        if (i < text.size()) {
            if (!allowExponent || (text[i] != 'e' && text[i] != 'E')) return std::nullopt;
            ++i;
            bool expNegative = false;
            if (i < text.size() && (text[i] == '-' || text[i] == '+')) expNegative = text[i++] == '-';
            if (i == text.size()) return std::nullopt;
            int64_t exponent = 0;
            for (; i < text.size(); ++i) {
                if (text[i] < '0' || text[i] > '9') return std::nullopt;
                // Stops growing once it reaches 1000000, which keeps a long run of digits from
                // overflowing while the value is still far outside the exponent range.
                if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
            }
            e += expNegative ? -exponent : exponent;
        }
        return finish(negative, Wide::from(c), e, guard < 0 ? 0 : guard, sticky, Decimal::Rounding::HalfAwayFromZero);
    }

    // The value written with exactly `places` decimals; d already has no digit beyond them.
    static std::string fixed(const Decimal& d, int places)
    {
        if (d.m_nan) return "NaN";
        std::string digits = d.isZero() ? std::string("0") : digitsOf(coefficient(d));
        // Not negative as long as the caller keeps to the rule above; a negative count would turn
        // into a huge size_t. 12 × 10^2 with one place gets 3 zeros, "12000", and then the point:
        // "1200.0".
        const int64_t zeros = d.isZero() ? 0 : d.m_exponent + static_cast<int64_t>(places);
        digits.append(static_cast<size_t>(zeros), '0');
        // Ensures a digit before the point: 5 × 10^-2 with two places is padded from "5" to "005"
        // and becomes "0.05".
        if (digits.size() < static_cast<size_t>(places) + 1) digits.insert(0, places + 1 - digits.size(), '0');
        if (places > 0) digits.insert(digits.size() - places, 1, '.');
        return d.m_negative ? "-" + digits : digits;
    }

    static double toDouble(const Decimal& d)
    {
        if (d.m_nan) return std::numeric_limits<double>::quiet_NaN();
        if (d.isZero()) return 0.0;
        // Goes through text so that std::from_chars does the correct rounding from the exact
        // digits.
        const std::string text = (d.m_negative ? "-" : "") + digitsOf(coefficient(d)) + "e" + std::to_string(d.m_exponent);
        double value = 0.0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec == std::errc::result_out_of_range) {
            // from_chars leaves value unchanged when out of range, so the leading position tells
            // overflow from underflow: 10^400 gives infinity, 10^-400 gives zero.
            const double magnitude = top(d) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
            return d.m_negative ? -magnitude : magnitude;
        }
        return value;
    }
};

Decimal Decimal::nan()
{
    Decimal d;
    d.m_nan = true;
    return d;
}

void Decimal::setInteger(bool negative, uint64_t magnitude)
{
    *this = DecimalAccess::canonical(negative, magnitude, 0);
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value)) return nan();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars may choose scientific form, such as "1e+22", hence the exponent is allowed. A
    // finite double always yields text that parse accepts, so the optional holds a value.
    return *DecimalAccess::parse(std::string_view(buffer, result.ptr - buffer), true);
}

std::optional<Decimal> Decimal::parse(std::string_view text) { return DecimalAccess::parse(text, false); }

double Decimal::toDouble() const { return DecimalAccess::toDouble(*this); }

std::string Decimal::toString() const
{
    // The coefficient has no trailing zeros, so -m_exponent is the smallest number of decimals
    // that shows the whole value.
    return DecimalAccess::fixed(*this, m_exponent < 0 ? -m_exponent : 0);
}

std::string Decimal::toFixedString(int places, Rounding rounding) const
{
    if (places < 0) places = 0;
    // Rounding first meets the condition of fixed that no digit lies beyond `places`.
    return DecimalAccess::fixed(rounded(places, rounding), places);
}

Decimal Decimal::rounded(int places, Rounding rounding) const { return DecimalAccess::rounded(*this, places, rounding); }

Decimal Decimal::negated() const
{
    Decimal d = *this;
    // Zero and NaN keep a clear sign flag, so isNegative is false for them.
    if (!d.m_nan && !d.isZero()) d.m_negative = !d.m_negative;
    return d;
}

Decimal Decimal::abs() const
{
    Decimal d = *this;
    d.m_negative = false;
    return d;
}

Decimal operator+(const Decimal& a, const Decimal& b) { return DecimalAccess::add(a, b, false); }
Decimal operator-(const Decimal& a, const Decimal& b) { return DecimalAccess::add(a, b, true); }
Decimal operator*(const Decimal& a, const Decimal& b) { return DecimalAccess::multiply(a, b); }
Decimal operator/(const Decimal& a, const Decimal& b) { return DecimalAccess::divide(a, b); }

std::partial_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    if (a.m_nan || b.m_nan) return std::partial_ordering::unordered;
    const int sa = a.isZero() ? 0 : (a.m_negative ? -1 : 1);
    const int sb = b.isZero() ? 0 : (b.m_negative ? -1 : 1);
    // Settles different signs and two zeros here, since compareMagnitude must not be given a zero.
    if (sa != sb || sa == 0) return sa <=> sb;
    const int magnitude = DecimalAccess::compareMagnitude(a, b);
    // Among negative numbers the larger magnitude is the smaller value, so the order is reversed.
    return (sa < 0 ? -magnitude : magnitude) <=> 0;
}

}  // namespace fe
