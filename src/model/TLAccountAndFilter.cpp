/*
 * Decides which transactions a register view shows. The function from includeTest unwraps the
 * filter and calls TLETransaction::matchesAccountAndFilter, which refuses every kind but 0 and
 * hands the rest to matches. There account and status are settled before the text search, which
 * may load splits.
 */
#include "TLAccountAndFilter.h"

#include <any>

#include "TLEAccount.h"
#include "TLETransaction.h"

TLAccountAndFilter::TLAccountAndFilter(std::string_view text, TLEAccount* account, int status)
    : m_account(account), m_terms(termsOf(text)), m_status(status)
{
}

std::shared_ptr<const TLAccountAndFilter> TLAccountAndFilter::filter(std::string_view text, TLEAccount* account, int status)
{
    return std::make_shared<const TLAccountAndFilter>(text, account, status);
}

std::vector<std::string> TLAccountAndFilter::termsOf(std::string_view text)
{
    std::vector<std::string> terms;
    size_t start = 0;
    // For " ab  c" the pieces start at 0, 1, 4 and 5: the empty ones at 0 and 4 are dropped,
    // leaving "ab" and "c". The last piece ends at the text's size, which moves start past it and
    // stops the loop.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) terms.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return terms;
}

bool TLAccountAndFilter::matches(TLETransaction& transaction) const
{
    const TLEAccount* account = m_account.get();
    // The null test comes first, since otherwise a transaction without an account would equal a
    // vanished one.
    if (account == nullptr || transaction.account() != account) return false;
    // The cases only reject; a transaction that passes must still satisfy the terms.
    switch (m_status) {
    case 0:
        if (!transaction.isCleared()) return false;
        break;
    case 1:
        if (transaction.isCleared()) return false;
        break;
    case 2:
        if (!transaction.isReconciled()) return false;
        break;
    case 3:
        if (transaction.isReconciled()) return false;
        break;
    case 4:
        if (!transaction.wasDownloaded()) return false;
        break;
    default:
        break;
    }
    if (m_terms.empty()) return true;
    for (const std::string& term : m_terms)
        if (transaction.containsText(term)) return true;
    return false;
}

FeDynamicArray::IncludeTest TLAccountAndFilter::includeTest()
{
    // The downcast of the record is unchecked, so the array may hold only TLETransaction objects.
    return [](const FeBase& record, const std::any& object) {
        // The pointer form of any_cast answers null on another type instead of throwing. The type
        // must match exactly: a shared_ptr to a non-const filter is refused.
        const auto* filter = std::any_cast<std::shared_ptr<const TLAccountAndFilter>>(&object);
        if (filter == nullptr || *filter == nullptr) return false;
        // Records are never const to their array: the identity map owns them, and the search may
        // load a transaction's splits.
        return const_cast<TLETransaction&>(static_cast<const TLETransaction&>(record)).matchesAccountAndFilter(**filter);
    };
}

bool TLETransaction::matchesAccountAndFilter(const TLAccountAndFilter& filter) { return kind() == 0 && filter.matches(*this); }
