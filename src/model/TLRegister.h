#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "FeDecimal.h"
#include "FeLink.h"
#include "FeObservable.h"
#include "FeObserverToken.h"
#include "TLBalanceOrderKey.h"
#include "TLMoney.h"

class FeDynamicArray;
class FeSqlite;
class TLEAccount;
class TLECurrency;
class TLETransaction;

namespace fe {
struct Notification;
}

// Posted on the default centre, with the register as object, after each master balance is stored.
inline constexpr const char TLBalancesChangedNotification[] = "register.balancesChanged";

// The balance model behind every register and balance display of the open database: each account's
// balance and cleared balance (in the account's currency, from its beginning balance), the running
// balance after each counted transaction, and the master balance and master cleared balance over the
// accounts included in the master balance (in the base currency). Counted are the saved,
// non-deleted register transactions (kind 0) of an account that are not void; statuses 1 and 2 are
// cleared. The running balances follow the balance order of the transactions.
//
// Keeping current: the register follows "created", "changed", "deleted", "undeleted" and "reset" of
// transactions and accounts, "changed" of currencies and "baseCurrencyChanged". A notification marks
// dirty only what it touches (a transaction: its account now and the account that counted it last;
// an account: that account; a class-level "changed" after bulk work, or "reset": everything; a
// currency or the base: the masters), then announces the masters: observers of "masterBalance" are
// told, "register.balancesChanged" is posted, and the same for "masterClearedBalance" (account
// notifications then tell observers of "accounts"). The figures themselves are brought up to date by
// the first getter that reads them, so a burst of notifications costs one computation. A dirty
// account takes out the rows of the transactions it heard of and puts back those that count, each
// by binary search, and sums again from the first row that moved; a changed account, or many
// touched transactions, recompute that account from its list. The masters are summed again from the
// account totals. updateBalances recomputes everything from scratch with new moneys. A change that
// comes without a notification (a setter without a save) is seen at the account's next
// recomputation.
//
// Sums are exact: in whole hundredths while every amount of an account is one (the decimals of
// those doubles), else in decimals; moneys are made from them when asked for.
//
// Ownership: the document makes one register per open database, after it is open and seeded, and
// destroys it before the database closes. sharedRegister refers to the last one made and is cleared
// by its destruction; it does not own it. The register owns its live accounts array, its moneys and
// its tables; it holds the records of its connection (the default database when it was made or
// last reset) through links and never owns them. Its registrations are tokens on that connection's
// centres and on the default centre; once the connection is gone every getter answers none or 0.
// Moneys answered are copies; their currency belongs to the connection.
//
// Re-entrancy: observers may save records, read the register or destroy it while being told; a
// register destroyed by an observer posts nothing more.
//
// Threads: main thread (the connection's) only; use on another thread raises
// fe::InternalInconsistency.
class TLRegister : public fe::Observable {
public:
    using BalancesCallback = std::function<void(const fe::Notification&)>;

    // The register of the open database; none is a programming error ("creation of shared register
    // failed").
    static TLRegister& sharedRegister();
    // Becomes the shared register, follows the default database and computes every balance once.
    TLRegister();
    ~TLRegister() override;
    TLRegister(const TLRegister&) = delete;
    TLRegister& operator=(const TLRegister&) = delete;

    // The non-deleted accounts in identifier order.
    std::vector<TLEAccount*> accounts() const;

    // In the account's currency; none for an account not among the register's accounts.
    std::optional<TLMoney> balanceForAccount(const TLEAccount& account);
    std::optional<TLMoney> clearedBalanceForAccount(const TLEAccount& account);
    // The display form of the running balance after the transaction; none when it is not counted.
    std::optional<TLStyledValue> balanceForTransaction(const TLETransaction& transaction);
    // The running balance as a double; 0.0 when the transaction is not counted.
    double balanceAmountForTransaction(const TLETransaction& transaction);
    // In the base currency.
    double masterBalance();
    double masterClearedBalance();
    TLMoney masterBalanceAsMoney();
    TLMoney masterClearedBalanceAsMoney();

    // Recomputes every figure from scratch, with new moneys (so that styled values pick up a changed
    // display preference), and announces the masters.
    void updateBalances();

    // Hears "register.balancesChanged" of this register for as long as the token lives.
    fe::ObserverToken addBalancesObserver(BalancesCallback callback) const;

    // One write of several records (a sheet's OK) announced once: while a hold lives, the
    // notifications still mark what they touch, but the masters (and the accounts) are announced
    // only when the last hold is released, once, and only when something was heard meanwhile. So
    // the displays read, and the register recomputes, once. Holds nest; one that goes without
    // release() releases quietly in its destructor (an observer's failure is logged there).
    class AnnouncementHold {
    public:
        // Holds the shared register's announcements; nothing when there is no register.
        AnnouncementHold();
        explicit AnnouncementHold(TLRegister* reg);
        ~AnnouncementHold();
        AnnouncementHold(const AnnouncementHold&) = delete;
        AnnouncementHold& operator=(const AnnouncementHold&) = delete;
        // Ends the hold, announcing what it held back; observers' failures pass through.
        void release();

    private:
        std::weak_ptr<bool> m_alive;
        TLRegister* m_register = nullptr;
    };
    // The register made last, or none (sharedRegister without the assertion).
    static TLRegister* sharedRegisterIfAny();
    static void removeBalancesObserver(fe::ObserverToken& token) { token.reset(); }

private:
    // One counted transaction in its account's balance order, with what it was counted as.
    struct Row {
        explicit Row(const TLBalanceOrderKey& key) : order(key) {}
        // The transaction, only compared: the register never follows a row's pointer, so a row
        // of a record that has gone since (an insert rolled back, then discarded) is harmless.
        const TLETransaction* key = nullptr;
        // Its place in the balance order when counted; the date again (-infinity for none) for
        // the searches by date.
        TLBalanceOrderKey order;
        double date = 0.0;
        double realAmount = 0.0;
        bool cleared = false;
        // In hundredths while the account is summed in hundredths (see AccountState::exact).
        int64_t amountCents = 0;
        int64_t runningCents = 0;
        int64_t clearedCents = 0;
        // The running balance as a money, made when first asked for and kept until the row is
        // summed again, so that its styled value is formatted once.
        std::unique_ptr<TLMoney> money;
    };
    // The sums of a row where some amount of the account is not whole hundredths.
    struct ExactSums {
        fe::Decimal amount;
        fe::Decimal running;
        fe::Decimal cleared;
    };
    struct AccountState {
        int64_t identifier = 0;
        FeLink<TLEAccount> account;
        std::vector<Row> rows;
        // Parallel to rows when the account is summed in decimals; empty when in hundredths.
        std::vector<ExactSums> exact;
        // Transactions heard of since the last computation, and those of them taken out.
        std::vector<FeLink<TLETransaction>> touched;
        std::vector<FeLink<TLETransaction>> pending;
        bool dirty = true;
        bool full = true;
        size_t firstChanged = 0;
        // What the totals were computed from.
        double beginningBalance = 0.0;
        int64_t beginningCents = 0;
        FeLink<TLECurrency> currency;
        TLMoney balance;
        TLMoney cleared;
    };
    // Where a counted transaction's row is: the account's identifier and the row's date.
    struct Place {
        int64_t account = 0;
        double date = 0.0;
    };
    // The places by transaction, in one open-addressed array: a full recomputation enters every
    // counted transaction, and one probe into a flat array costs less than a node per entry.
    class PlaceTable {
    public:
        Place* find(const TLETransaction* transaction);
        // The place of the transaction, entered as `place` when it had none (`added` then true).
        Place& enter(const TLETransaction* transaction, const Place& place, bool& added);
        void erase(const TLETransaction* transaction);
        // A hint that the transaction's slot is wanted soon.
        void prefetch(const TLETransaction* transaction) const;
        void clear();
        void reserve(size_t count);

    private:
        struct Slot {
            const TLETransaction* key = nullptr;
            Place place;
        };
        size_t home(const TLETransaction* transaction) const;
        void grow(size_t capacity);

        std::vector<Slot> m_slots;
        size_t m_count = 0;
    };

    void observe(const std::shared_ptr<FeSqlite>& database);
    // False, with every table emptied, once the connection is gone.
    bool connectionAlive();
    void transactionNotification(const fe::Notification& notification);
    void accountNotification(const fe::Notification& notification);
    void databaseReset();
    void touch(TLETransaction& transaction);
    void markAll();
    // Tells the observers of the masters; false when an observer destroyed the register.
    bool announceMasters(bool recomputed);

    // Brings every dirty figure up to date.
    void refresh();
    void syncAccounts();
    void takeOut(AccountState& state);
    void putIn(AccountState& state);
    void rebuild(AccountState& state, TLEAccount& account);
    void computeFrom(AccountState& state, TLEAccount& account, size_t first);
    void sumMasters();
    // The index of the transaction's row in the state, found by the date it was counted with;
    // SIZE_MAX when it has none there.
    static size_t findRow(const AccountState& state, const TLETransaction* transaction, double date);
    // Takes the row at `index` out; the rows after it are summed again.
    static void removeRowAt(AccountState& state, size_t index);
    // Takes the row of a transaction counted in another account out of that account.
    void detachRow(const TLETransaction* transaction, const Place& place);
    void forgetRows(AccountState& state);
    Row* rowFor(const TLETransaction& transaction, AccountState** holder);
    const TLMoney& moneyOf(Row& row, const AccountState& state, size_t index);
    AccountState* stateFor(const TLEAccount& account);
    AccountState* stateWithIdentifier(int64_t identifier);

    std::weak_ptr<FeSqlite> m_database;
    std::unique_ptr<FeDynamicArray> m_accounts;
    std::unordered_map<int64_t, AccountState> m_states;
    PlaceTable m_places;
    TLMoney m_masterBalance;
    TLMoney m_masterClearedBalance;
    bool m_accountsChanged = true;
    bool m_mastersDirty = true;
    bool m_refreshing = false;
    // AnnouncementHold: how many are alive, and what they held back.
    int m_holds = 0;
    bool m_heldMasters = false;
    bool m_heldAccounts = false;
    void releaseHold();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Last, so that they go first.
    std::vector<fe::ObserverToken> m_tokens;
};
