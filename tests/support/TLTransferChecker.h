#pragma once

#include <string>
#include <vector>

class FeSqlite;

// Checks the transfer links of a database file from its rows alone, so that a fault of the entity
// layer cannot hide itself: it reads the live register transactions (kind 0, not deleted), their
// live splits, the accounts, currencies, categories, types and the base-currency setting with SQL
// and never touches a record.
//
// Faults reported, one line each:
// - a link (transaction or split transferUid) to no live register transaction, or whose partner
//   does not link back (a whole twin to this row, a split twin to the split's transaction, the
//   owner of a split twin through a split that links to the twin);
// - a wrong splitTransfer and splitTransferIndex: a whole-transfer side NO and 0, a split twin YES
//   and its split's slot, an unlinked row NO and 0 or -1 (a detached split twin);
// - two sides that are not in opposite directions;
// - an amount that is not the other side's converted into its account's currency and rounded
//   half-up to hundredths (a whole transfer may have been adjusted from either side, so one
//   direction matching is enough; a split twin always follows its split); accounts of one currency
//   compare unconverted;
// - a link into the row's own account;
// - a link whose row category is not the transfer category of the partner's account;
// - a category that names another live account (brackets, name matched ignoring ASCII case) while
//   the row or split has no twin in that account.
// An all-zero UID counts as no link. Rates are those the money values use: the base currency's is
// 1.0, a rate that is not a positive finite number converts as 1.0.
//
// Connection's thread only; SQL failures raise FeSqliteException.
class TLTransferChecker {
public:
    static std::vector<std::string> check(FeSqlite& database);
    // The faults joined by line feeds; empty when there are none (for EXPECT_EQ("", ...)).
    static std::string report(FeSqlite& database);
};
