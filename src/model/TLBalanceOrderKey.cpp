#include "TLBalanceOrderKey.h"

#include <cstring>

#include "FeUnicode.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <class T>
int sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

TLBalanceOrderKey::TLBalanceOrderKey(std::optional<fe::Date> date, std::string_view typeText, const std::optional<fe::Data>& uid)
    : m_date(date), m_foldedText(fe::foldCase(typeText))
{
    UID_CopyFromData(m_uid, uid ? &*uid : nullptr);
}

int TLBalanceOrderKey::compare(const TLBalanceOrderKey& other) const
{
    if (m_date != other.m_date) {
        if (!m_date) return -1;
        if (!other.m_date) return 1;
        return sign(*m_date, *other.m_date);
    }
    if (int c = compareFolded(m_foldedText, other.m_foldedText); c != 0) return c;
    int c = std::memcmp(m_uid.data(), other.m_uid.data(), m_uid.size());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TLBalanceOrderKey::compareNumericIgnoringCase(std::string_view a, std::string_view b)
{
    return compareFolded(fe::foldCase(a), fe::foldCase(b));
}

// Walks both texts token by token: a run of digits against a run of digits compares by value
// (shorter significant part first, then digit by digit), everything else byte by byte, which for
// folded UTF-8 is code-point order. Each text maps to one sequence of tokens, so the order is a
// lexicographic order over tokens: a strict weak ordering.
int TLBalanceOrderKey::compareFolded(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            size_t startA = i;
            size_t startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            if (int c = sign(endA - startA, endB - startB); c != 0) return c;
            if (int c = a.substr(startA, endA - startA).compare(b.substr(startB, endB - startB)); c != 0) return c < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    return sign(a.size() - i, b.size() - j);
}
