#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FeDynamicArray.h"
#include "FeLink.h"

class TLEAccount;
class TLETransaction;

// The include test of a register view's rows: the transactions of one account that pass a status
// filter and contain at least one of the filter's terms (any, when there are none). The terms are
// the pieces of the filter text between blanks (" " only: other white space stays inside a term);
// empty pieces are dropped.
//
// Status filters: 0 cleared (status 1); 1 not cleared (so reconciled and void pass); 2 reconciled;
// 3 not reconciled (so cleared and void pass); 4 downloaded and awaiting review; -1 and every other
// value let everything through.
//
// The account is compared by identity and not owned (a link: a filter whose account is gone matches
// nothing). Immutable; main thread, like the records it tests.
class TLAccountAndFilter {
public:
    static constexpr int kNoStatusFilter = -1;

    TLAccountAndFilter(std::string_view text, TLEAccount* account, int status = kNoStatusFilter);
    static std::shared_ptr<const TLAccountAndFilter> filter(std::string_view text, TLEAccount* account,
                                                            int status = kNoStatusFilter);

    TLEAccount* account() const { return m_account.get(); }
    const std::vector<std::string>& terms() const { return m_terms; }
    int status() const { return m_status; }

    // The account, then the status filter, then the terms (TLETransaction::containsText). Asked
    // through TLETransaction::matchesAccountAndFilter, which first refuses every transaction that
    // is not a register transaction.
    // Not const on the transaction: searching loads its splits the first time.
    bool matches(TLETransaction& transaction) const;

    // The live array's include test for register rows: the include object is a
    // std::shared_ptr<const TLAccountAndFilter>; without one nothing passes. Use with the include
    // key "account".
    static FeDynamicArray::IncludeTest includeTest();

    static std::vector<std::string> termsOf(std::string_view text);

private:
    FeLink<TLEAccount> m_account;
    std::vector<std::string> m_terms;
    int m_status;
};
