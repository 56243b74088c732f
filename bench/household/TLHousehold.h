#pragma once

#include <cstdint>
#include <string>

// What a generated household holds.
struct TLHouseholdSummary {
    // Register transactions (kind 0), transfer twins included.
    int transactions = 0;
    int accounts = 0;
    int currencies = 0;
    int categories = 0;
    int payeeNames = 0;
    int payeeRecords = 0;
    int splitTransactions = 0;
    // Whole transfers (each a pair of transactions) and split twins.
    int wholeTransfers = 0;
    int splitTransfers = 0;
    int checks = 0;
    int voids = 0;
    int downloaded = 0;
    // The account with the most register transactions, by identifier, and its count.
    int64_t busiestAccount = 0;
    int busiestAccountTransactions = 0;
};

// Realistic household databases for benchmarks: ten years (2016 to 2025) of a family's money in
// eight accounts of six types and three currencies (a checking account, savings, cash, credit cards,
// a money market, accounts in euros and pounds), filed under the seeded two-level category tree and
// classes, paid to names from a pool of a few hundred payees. About one transaction in ten is split,
// some splits are transfers, and there are whole transfers between the accounts (with their twins),
// numbered checks, mostly reconciled older rows, cleared and uncleared recent ones, a few void ones
// and some downloaded ones awaiting review. Each payee name used has its payee record, which
// remembers the first transaction made with it.
//
// The same options always give the same file. Everything is written through the model with its
// notifications off, in one SQL transaction; the file passes the transfer checks of the test
// support.
//
// Uses the default database slot while it runs (set to the new file, emptied afterwards); main
// thread only. Failures raise (SQLite errors, std::runtime_error for a path in use or a failed
// migration).
class TLHouseholdGenerator {
public:
    struct Options {
        // Register transactions to write, twins included (the last event may add one or two more).
        int transactions = 100000;
        uint32_t seed = 1;
    };

    // Writes a new database file at `path`, which must not exist yet. The file is made with mode
    // 0600; put it in a private folder (fe::test::TempFolder).
    static TLHouseholdSummary generate(const std::string& path, const Options& options);
};
