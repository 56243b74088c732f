#pragma once

#include <memory>
#include <string>
#include <vector>

class FeSqlite;

// The table merge of one synchronisation: every row of the handheld's copy is merged into the
// desktop database, table by table, in the order their links need (currencies, classes,
// transaction types, categories, accounts, financial institutions, payee lookup items, then the
// transactions with their splits, payees and scheduled transactions, last the base currency).
//
// Rows of the two files are the same record when their keys agree: the uid; for currencies the
// currency id; for institutions the directory uid; for payees and payee lookup items the name,
// literally but ignoring ASCII case. For each handheld row and each desktop row of its key, in
// identifier order: a handheld deletion removes the desktop row (with its splits, its transactions
// or its subcategories, loaded or not); otherwise a handheld change is written over the desktop
// row, unless the desktop deleted it; desktop-only rows stay. A handheld row without a desktop row
// is inserted unless deleted; transactions of kind 1 and 2 come only with their payee or
// scheduled transaction. Whole rows, with the modified flag cleared.
//
// Rows are written with the entities' own texts (insert, replace, delete) through their field
// tables, never as records. A written row keeps the desktop row's identifier, and every link it
// holds is rewritten from the handheld's identifiers to the desktop's through a map per table (the
// first desktop row of a key wins); a link to a row that was deleted or is not there becomes 0. A
// changed account keeps the desktop's online ending balance and its flag. After rows were removed,
// links that other rows hold to them become 0, since SQLite gives the last identifier again.
//
// Every desktop key is read once into a hash map and the handheld's splits are grouped by
// transaction up front; the handheld's file is only read. The desktop connection must be the
// default connection (the base currency is written through TLECurrency) and the caller's SQL
// transaction must be open, so that a failure leaves nothing behind: SQLite failures raise
// FeSqliteException, broken preconditions fe::InternalInconsistency. Main thread only.
class BWDatabaseMerge {
public:
    static void syncTables(const std::shared_ptr<FeSqlite>& desktop, const std::shared_ptr<FeSqlite>& handheld);
    // Every text the merge reads the handheld's file with: a file that cannot prepare them all
    // lacks a table or a column the merge needs.
    static std::vector<std::string> handheldSqlTexts();
};
