/*
 * Keeps running balances for the transactions of each account, the account totals and the master
 * sums, and computes them lazily. Notifications only mark accounts as dirty and announce a change;
 * the balance getters call refresh(), which takes changed rows out, files them again in balance
 * order and sums from the first changed row on. m_places remembers under which account and date a
 * transaction was last filed, so its old row can be found after an edit. Sums run in whole
 * hundredths and switch to decimals when an amount does not fit. Observers may destroy the
 * register, so announcing code checks m_alive after calling them.
 */
#include "TLRegister.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <unordered_set>

#include "FeBase.h"
#include "FeDynamicArray.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeNotificationCenter.h"
#include "FeSqlite.h"
#include "TLEAccount.h"
#include "TLECurrency.h"
#include "TLETransaction.h"

namespace {

TLRegister* sShared = nullptr;

// As the largest size_t it gives way to any real index in std::min, and computeFrom clamps it to
// the row count.
constexpr size_t kNothingChanged = SIZE_MAX;
// More touched transactions than this, and an account is recomputed from its list: finding each
// of them in the order would cost more.
constexpr size_t kMaxTouched = 16;

bool counts(const TLETransaction& transaction, const TLEAccount& account)
{
    // Only a saved, undeleted, non-void transaction of kind 0 that points at this very account
    // object enters a balance. putIn and rebuild share this test, so both ways of filing agree.
    return !transaction.newRecord() && !transaction.isDeleted() && transaction.kind() == 0 && !transaction.isVoid() &&
           transaction.account() == &account;
}

bool countsAsCleared(const TLETransaction& transaction) { return transaction.isCleared() || transaction.isReconciled(); }

// NaN differs from itself; without the second half, an account with a NaN beginning balance would
// be rebuilt on every pass of putIn.
bool sameAmount(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The date as rows are ordered by it: a transaction without a date comes first, as in the balance
// order.
double dateOf(const TLETransaction& transaction)
{
    const std::optional<fe::Date>& date = transaction.date();
    return date ? date->sinceReference() : -std::numeric_limits<double>::infinity();
}

// An amount as whole hundredths, when it is one: the decimal a money makes of the double
// (DecimalNumberFromDouble, the shortest that reads back as the same double) then has at most two
// decimals and equals cents / 100, so that sums in hundredths are the sums of those decimals.
// Below 10^13 two such decimals are never the same double.
bool toCents(double value, int64_t& cents)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e13) return false;
    const double scaled = std::round(value * 100.0);
    // Dividing back proves the match: 0.07 scales to about 7, and 7 / 100.0 is the same double, so
    // it passes; 0.125 scales to 12.5, rounds to 13, and 0.13 differs, so it is refused.
    if (scaled / 100.0 != value) return false;
    cents = static_cast<int64_t>(scaled);
    return true;
}

fe::Decimal decimalOfCents(int64_t cents) { return fe::Decimal(cents) / fe::Decimal(100); }

// Entity notifications carry the record, or the entity class for the whole class, as an identity.
FeBase* recordOf(const fe::Notification& notification, const FeEntityClass& entity)
{
    if (notification.object == nullptr || notification.object == static_cast<const void*>(&entity)) return nullptr;
    return const_cast<FeBase*>(static_cast<const FeBase*>(notification.object));
}

// Sets a flag for the length of a scope. It is cleared on an exception too; otherwise a failed
// refresh would make all later ones return at once.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

TLRegister& TLRegister::sharedRegister()
{
    FE_ASSERT(sShared != nullptr, "creation of shared register failed");
    return *sShared;
}

TLRegister* TLRegister::sharedRegisterIfAny() { return sShared; }

TLRegister::AnnouncementHold::AnnouncementHold() : AnnouncementHold(sShared) {}

TLRegister::AnnouncementHold::AnnouncementHold(TLRegister* reg) : m_register(reg)
{
    if (!reg) return;
    // A weak reference to the register's life token, so a hold may outlive the register without
    // touching it.
    m_alive = reg->m_alive;
    ++reg->m_holds;
}

TLRegister::AnnouncementHold::~AnnouncementHold()
{
    // An exception that left a destructor could end the program, so it is logged here. Code that
    // wants to see it calls release() itself.
    try {
        release();
    } catch (const std::exception& e) {
        fe::logError(fe::format("announcing the balances after a held write: %s", e.what()));
    }
}

void TLRegister::AnnouncementHold::release()
{
    TLRegister* reg = m_register;
    // Cleared before anything else, so the destructor does nothing after an explicit release.
    m_register = nullptr;
    if (!reg || m_alive.expired()) return;
    reg->releaseHold();
}

void TLRegister::releaseHold()
{
    // Holds nest: with two of them open, the first release only lowers the count to 1, and the
    // second announces once for everything that happened in between.
    if (--m_holds > 0) return;
    const bool masters = m_heldMasters;
    const bool accounts = m_heldAccounts;
    // Both flags are reset before observers run, since an observer may start a new hold that needs
    // them fresh.
    m_heldMasters = false;
    m_heldAccounts = false;
    // Held account changes always set the masters flag as well, so testing that one is enough.
    if (!masters || !connectionAlive()) return;
    std::weak_ptr<bool> alive = m_alive;
    if (!announceMasters(false) || !accounts) return;
    willChangeValueForKey("accounts");
    if (alive.expired()) return;
    didChangeValueForKey("accounts");
}

TLRegister::TLRegister()
{
    std::shared_ptr<FeSqlite> database = FeSqlite::defaultDatabase();
    FE_ASSERT(database != nullptr, "default database not set");
    // The array registers on the account centre before the register does, so that it has taken in
    // a created or deleted account by the time the register hears of it.
    m_accounts = std::make_unique<FeDynamicArray>(TLEAccount::entityClass(), FeDynamicArray::finder(&TLEAccount::accounts),
                                                  FeDynamicArray::comparator(&TLEAccount::compareByIdentifier), "identifier");
    observe(database);
    TLRegister* previous = sShared;
    // Set before the first computation, so that observers it calls already find the shared
    // register.
    sShared = this;
    try {
        updateBalances();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the earlier register is put
        // back by hand.
        sShared = previous;
        throw;
    }
}

TLRegister::~TLRegister()
{
    // The life token goes first, so that pending holds and announcing code see the register as
    // gone. The observer tokens go before the array because the callbacks use it.
    m_alive.reset();
    m_tokens.clear();
    m_accounts.reset();
    if (sShared == this) sShared = nullptr;
}

void TLRegister::observe(const std::shared_ptr<FeSqlite>& database)
{
    // Dropping the old tokens first lets databaseReset call this again for another connection
    // without doubling the callbacks.
    m_tokens.clear();
    m_database = database;
    fe::NotificationCenter& transactions = database->notificationCenterForEntity(TLETransaction::entityClass().name());
    fe::NotificationCenter& accounts = database->notificationCenterForEntity(TLEAccount::entityClass().name());
    for (const char* name :
         {FeCreatedNotification, FeChangedNotification, FeDeletedNotification, FeUndeletedNotification, FeResetNotification}) {
        m_tokens.push_back(
            transactions.addObserver(name, nullptr, [this](const fe::Notification& n) { transactionNotification(n); }));
        m_tokens.push_back(accounts.addObserver(name, nullptr, [this](const fe::Notification& n) { accountNotification(n); }));
    }
    // A rate or the base changes only the masters: the accounts keep their own currencies.
    auto masters = [this](const fe::Notification&) {
        if (connectionAlive()) announceMasters(false);
    };
    m_tokens.push_back(database->notificationCenterForEntity(TLECurrency::entityClass().name())
                           .addObserver(FeChangedNotification, nullptr, masters));
    m_tokens.push_back(fe::NotificationCenter::defaultCenter().addObserver(TLBaseCurrencyChangedNotification, nullptr, masters));
}

bool TLRegister::connectionAlive()
{
    std::shared_ptr<FeSqlite> database = m_database.lock();
    if (!database) {
        // The records went with their connection: keep no pointer to them.
        m_places.clear();
        m_states.clear();
        // The sums hold a plain currency pointer that belonged to the connection, so they are
        // reset to zero in the base currency.
        m_masterBalance = TLMoney();
        m_masterClearedBalance = TLMoney();
        return false;
    }
    database->checkThread();
    return true;
}

void TLRegister::transactionNotification(const fe::Notification& notification)
{
    // Nothing is summed here. The handler marks what is stale and announces; the work waits until
    // someone reads a balance, so a run of edits without reads costs one computation.
    if (!connectionAlive()) return;
    if (notification.name == FeResetNotification) {
        databaseReset();
    } else if (FeBase* record = recordOf(notification, TLETransaction::entityClass())) {
        touch(*static_cast<TLETransaction*>(record));
    } else {
        // Bulk work has ended: what it did was not announced record by record.
        markAll();
    }
    announceMasters(false);
}

void TLRegister::accountNotification(const fe::Notification& notification)
{
    if (!connectionAlive()) return;
    if (notification.name == FeResetNotification) {
        databaseReset();
    } else if (FeBase* record = recordOf(notification, TLEAccount::entityClass())) {
        if (AccountState* state = stateFor(*static_cast<TLEAccount*>(record))) {
            // A change of the account itself, such as its beginning balance, can shift every row,
            // so a partial update would not do.
            state->full = true;
            state->dirty = true;
        }
        // A new account has no state yet; this flag makes the next refresh create one, and drop
        // those of accounts that left the list.
        m_accountsChanged = true;
    } else {
        markAll();
    }
    std::weak_ptr<bool> alive = m_alive;
    // Under a hold both announcements are only noted, and releaseHold makes them later.
    if (m_holds > 0) m_heldAccounts = true;
    if (!announceMasters(false) || m_holds > 0) return;
    willChangeValueForKey("accounts");
    if (alive.expired()) return;
    didChangeValueForKey("accounts");
}

void TLRegister::databaseReset()
{
    std::shared_ptr<FeSqlite> database = FeSqlite::defaultDatabase();
    FE_ASSERT(database != nullptr, "default database not set");
    if (database != m_database.lock()) {
        // The rows and links belong to the previous connection, so they go before the register
        // starts to listen to the new one.
        m_places.clear();
        m_states.clear();
        observe(database);
        m_accounts->updateArray();
    }
    markAll();
}

void TLRegister::touch(TLETransaction& transaction)
{
    FeLink<TLETransaction> link(&transaction);
    // A transaction moved from account 3 to account 5 marks both: its account() now says 5, while
    // its place still says 3. The refresh then removes the row from one and files it in the other.
    if (TLEAccount* account = transaction.account()) {
        if (AccountState* state = stateFor(*account)) {
            state->touched.push_back(link);
            state->dirty = true;
        } else {
            // The account has no state yet; syncAccounts will create one marked full, which reads
            // its whole list, this transaction included.
            m_accountsChanged = true;
        }
    }
    // The account that counted it last, which it may have left.
    if (const Place* place = m_places.find(&transaction)) {
        if (AccountState* state = stateWithIdentifier(place->account)) {
            state->touched.push_back(link);
            state->dirty = true;
        }
    }
}

void TLRegister::markAll()
{
    for (auto& [identifier, state] : m_states) {
        state.full = true;
        state.dirty = true;
    }
    m_accountsChanged = true;
    m_mastersDirty = true;
}

// Tells observers that both master balances changed, or notes it while a hold is open. With
// `recomputed` false the sums are marked stale as well. A false result means an observer destroyed
// the register, and the caller must then return without touching any member.
bool TLRegister::announceMasters(bool recomputed)
{
    if (m_holds > 0) {
        if (!recomputed) m_mastersDirty = true;
        m_heldMasters = true;
        return true;
    }
    std::weak_ptr<bool> alive = m_alive;
    fe::NotificationCenter& centre = fe::NotificationCenter::defaultCenter();
    for (const char* key : {"masterBalance", "masterClearedBalance"}) {
        willChangeValueForKey(key);
        if (alive.expired()) return false;
        // Marked between the two calls: an observer that reads during the first still gets the
        // kept sum, unless a changed account is waiting. It is set again for the second key
        // because a read in between clears it.
        if (!recomputed) m_mastersDirty = true;
        didChangeValueForKey(key);
        if (alive.expired()) return false;
        // Posted inside the loop, so observers of the notification are called twice per
        // announcement.
        centre.post(TLBalancesChangedNotification, this);
        if (alive.expired()) return false;
    }
    return true;
}

void TLRegister::refresh()
{
    // A call from within a running refresh returns at once, and its caller gets the values as they
    // stand.
    if (m_refreshing || !connectionAlive()) return;
    FlagGuard guard(m_refreshing);
    // Filing rows can make further work: detachRow marks another account dirty, and putIn may find
    // an account gone. The loop repeats until no state is dirty.
    for (;;) {
        if (m_accountsChanged) syncAccounts();
        std::vector<AccountState*> dirty;
        for (auto& [identifier, state] : m_states)
            if (state.dirty) dirty.push_back(&state);
        if (dirty.empty()) break;
        // Every account lets go of its rows before any takes rows in, so that a transaction that
        // moved finds its old row gone.
        for (AccountState* state : dirty) {
            // Cleared before the work, so a mark set during this round survives for the next one.
            state->dirty = false;
            takeOut(*state);
        }
        for (AccountState* state : dirty) putIn(*state);
    }
    if (m_mastersDirty) sumMasters();
}

void TLRegister::syncAccounts()
{
    // Cleared before the list is read, so a change that arrives meanwhile is not lost.
    m_accountsChanged = false;
    m_mastersDirty = true;
    std::unordered_set<int64_t> live;
    for (FeBase* record : m_accounts->array()) {
        auto* account = static_cast<TLEAccount*>(record);
        live.insert(account->identifier());
        AccountState& state = m_states[account->identifier()];
        // True for a state just created, whose link is empty, and for an identifier now carried by
        // another object. Both need a full rebuild.
        if (state.account.get() != account) {
            state.identifier = account->identifier();
            state.account = account;
            state.full = true;
            state.dirty = true;
        }
    }
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        // The places must go with the rows, or they would name an account that has no state.
        forgetRows(it->second);
        it = m_states.erase(it);
    }
}

// First half of an update: removes the rows of touched transactions, or all rows when the account
// is marked full, and leaves in `pending` what putIn has to look at again.
void TLRegister::takeOut(AccountState& state)
{
    std::vector<FeLink<TLETransaction>> touched;
    touched.swap(state.touched);
    state.pending.clear();
    // The links are counted with repeats. touch() adds two for a filed transaction that stays in
    // its account, so nine edits of the same one make 18 and already lead to a full rebuild.
    if (touched.size() > kMaxTouched) state.full = true;
    if (state.full) {
        forgetRows(state);
        return;
    }
    std::vector<const TLETransaction*> taken;
    for (const FeLink<TLETransaction>& link : touched) {
        TLETransaction* transaction = link.get();
        if (transaction == nullptr || std::find(taken.begin(), taken.end(), transaction) != taken.end()) continue;
        taken.push_back(transaction);
        // Queued even when no row is found below, since a new transaction has none yet; putIn
        // decides whether it counts.
        state.pending.push_back(link);
        const Place* place = m_places.find(transaction);
        // A place under another account is left alone; that account removes the row itself.
        if (place == nullptr || place->account != state.identifier) continue;
        // The search uses the date the row was filed under, because the transaction's own date may
        // have changed since.
        size_t index = findRow(state, transaction, place->date);
        if (index != SIZE_MAX) removeRowAt(state, index);
        m_places.erase(transaction);
    }
}

// Second half of an update: files the pending transactions and sums again from the first changed
// row, or hands the account to rebuild when single rows are not enough.
void TLRegister::putIn(AccountState& state)
{
    TLEAccount* account = state.account.get();
    if (account == nullptr) {
        forgetRows(state);
        // The account object is gone, so the next round of refresh compares the states with the
        // live list again.
        m_accountsChanged = true;
        return;
    }
    // A change of the account that came without a notification is taken in whole.
    if (state.full || !sameAmount(state.beginningBalance, account->beginningBalance()) ||
        state.currency.get() != account->currency()) {
        rebuild(state, *account);
        return;
    }
    std::vector<FeLink<TLETransaction>> pending;
    pending.swap(state.pending);
    for (const FeLink<TLETransaction>& link : pending) {
        TLETransaction* transaction = link.get();
        if (transaction == nullptr || !counts(*transaction, *account)) continue;
        const double realAmount = transaction->realAmount();
        int64_t cents = 0;
        // An empty `exact` is read as summing in hundredths. With decimals in use toCents is not
        // called, and the row's amountCents stays 0 without being used.
        if (state.exact.empty() && !toCents(realAmount, cents)) {
            // The first amount that is not whole hundredths: the account is summed in decimals.
            rebuild(state, *account);
            return;
        }
        // Still filed somewhere, so that row is removed first; otherwise the transaction would
        // count in two balances.
        if (const Place* place = m_places.find(transaction)) detachRow(transaction, *place);
        const double date = dateOf(*transaction);
        const TLBalanceOrderKey& order = transaction->balanceOrderKey();
        // Behind its equals, as a sort that keeps ties in order would place it.
        auto at = std::upper_bound(state.rows.begin(), state.rows.end(), date, [&order](double d, const Row& row) {
            if (d != row.date) return d < row.date;
            return order.compare(row.order) < 0;
        });
        // Taken before the insert, which may move the rows and invalidate the iterator. With rows
        // dated 1, 3, 3, 5, a new row dated 3 whose order key ties goes to index 3, and summing
        // resumes there.
        const size_t index = static_cast<size_t>(at - state.rows.begin());
        Row row(order);
        row.key = transaction;
        row.date = date;
        row.realAmount = realAmount;
        row.cleared = countsAsCleared(*transaction);
        row.amountCents = cents;
        state.rows.insert(at, std::move(row));
        // `exact` runs parallel to `rows`, so each insertion or removal has to be made in both at
        // the same index.
        if (!state.exact.empty())
            state.exact.insert(state.exact.begin() + static_cast<std::ptrdiff_t>(index), ExactSums{DecimalNumberFromDouble(realAmount), {}, {}});
        bool added = false;
        Place& place = m_places.enter(transaction, Place{state.identifier, date}, added);
        // enter() leaves an existing place as it was, so the new account and date are written in
        // either case.
        place = Place{state.identifier, date};
        state.firstChanged = std::min(state.firstChanged, index);
    }
    computeFrom(state, *account, state.firstChanged);
}

void TLRegister::rebuild(AccountState& state, TLEAccount& account)
{
    forgetRows(state);
    state.full = false;
    // The whole list is read below, so transactions waiting to be filed are covered by it.
    state.pending.clear();
    // A copy: the account's list keeps its own order, which matching walks.
    std::vector<TLETransaction*> transactions = account.transactions();
    bool inCents = toCents(account.beginningBalance(), state.beginningCents);
    // Sorted as small entries that point at the transactions' own keys, which stay put while the
    // account is rebuilt (nothing here sets a field); each row then copies its key once, in place.
    struct Entry {
        double date;
        uint32_t index;
        const TLETransaction* transaction;
        const TLBalanceOrderKey* order;
    };
    std::vector<Entry> sorted;
    sorted.reserve(transactions.size());
    for (TLETransaction* transaction : transactions) {
        if (transaction == nullptr || !counts(*transaction, account)) continue;
        sorted.push_back(Entry{dateOf(*transaction), static_cast<uint32_t>(sorted.size()), transaction,
                               &transaction->balanceOrderKey()});
    }
    // Ties of the balance order keep the list's order.
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        if (a.date != b.date) return a.date < b.date;
        if (int c = a.order->compare(*b.order); c != 0) return c < 0;
        // std::sort does not keep equal entries in order, so the position in the list breaks the
        // tie.
        return a.index < b.index;
    });
    state.rows.reserve(sorted.size());
    // The places are entered in balance order, which is no order in the table: the slots a few
    // rows ahead are fetched early.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i + kAhead < sorted.size()) m_places.prefetch(sorted[i + kAhead].transaction);
        const Entry& entry = sorted[i];
        const TLETransaction& transaction = *entry.transaction;
        Row& row = state.rows.emplace_back(*entry.order);
        row.key = entry.transaction;
        row.date = entry.date;
        row.realAmount = transaction.realAmount();
        row.cleared = countsAsCleared(transaction);
        // After the first amount that does not fit, the rest are no longer converted; the decimals
        // filled in below replace the hundredths for the whole account.
        if (inCents && !toCents(row.realAmount, row.amountCents)) inCents = false;
        bool added = false;
        Place& place = m_places.enter(row.key, Place{state.identifier, row.date}, added);
        if (!added) {
            // The transaction still has a row in another account. It is removed there and that
            // account marked dirty, so the loop in refresh sums it again.
            if (place.account != state.identifier) detachRow(row.key, Place(place));
            place = Place{state.identifier, row.date};
        }
    }
    if (!inCents) {
        state.exact.resize(state.rows.size());
        for (size_t i = 0; i < state.rows.size(); ++i) state.exact[i].amount = DecimalNumberFromDouble(state.rows[i].realAmount);
    }
    computeFrom(state, account, 0);
}

// Sums from row `first` to the end, starting from the totals stored in the row before it.
// Beginning at 100.00, rows of 10.00, -2.50 and 4.00 give running hundredths of 11000, 10750 and
// 11150; if only the second is cleared, the cleared sums are 10000, 9750 and 9750.
void TLRegister::computeFrom(AccountState& state, TLEAccount& account, size_t first)
{
    TLECurrency* currency = account.currency();
    const size_t count = state.rows.size();
    // When nothing changed, `first` becomes the row count: the loops do not run, and the totals
    // are taken from the last row.
    first = std::min(first, count);
    if (state.exact.empty()) {
        int64_t running = first == 0 ? state.beginningCents : state.rows[first - 1].runningCents;
        int64_t cleared = first == 0 ? state.beginningCents : state.rows[first - 1].clearedCents;
        bool overflow = false;
        for (size_t i = first; i < count && !overflow; ++i) {
            Row& row = state.rows[i];
            // Each amount stays below 10^15 hundredths and the type reaches about 9.2 * 10^18, so
            // only thousands of huge amounts get here. The builtin reports the overflow instead of
            // leaving it undefined.
            overflow = __builtin_add_overflow(running, row.amountCents, &running) ||
                       (row.cleared && __builtin_add_overflow(cleared, row.amountCents, &cleared));
            row.runningCents = running;
            row.clearedCents = cleared;
            // The money made for display holds the old sum and is built again when asked for.
            row.money.reset();
        }
        if (!overflow) {
            state.balance = TLMoney(decimalOfCents(running), currency);
            state.cleared = TLMoney(decimalOfCents(cleared), currency);
        } else {
            // Beyond what hundredths hold: the account is summed in decimals from its start.
            state.exact.resize(count);
            for (size_t i = 0; i < count; ++i) state.exact[i].amount = DecimalNumberFromDouble(state.rows[i].realAmount);
            first = 0;
        }
    }
    // Not an else: an overflow above has just filled `exact` and continues here from row 0.
    if (!state.exact.empty()) {
        const fe::Decimal beginning = DecimalNumberFromDouble(account.beginningBalance());
        fe::Decimal running = first == 0 ? beginning : state.exact[first - 1].running;
        fe::Decimal cleared = first == 0 ? beginning : state.exact[first - 1].cleared;
        for (size_t i = first; i < count; ++i) {
            ExactSums& sums = state.exact[i];
            running = running + sums.amount;
            if (state.rows[i].cleared) cleared = cleared + sums.amount;
            sums.running = running;
            sums.cleared = cleared;
            state.rows[i].money.reset();
        }
        state.balance = TLMoney(running, currency);
        state.cleared = TLMoney(cleared, currency);
    }
    // putIn compares these two with the account to notice a change that came without a
    // notification.
    state.beginningBalance = account.beginningBalance();
    state.currency = currency;
    state.firstChanged = kNothingChanged;
    m_mastersDirty = true;
}

void TLRegister::sumMasters()
{
    // In identifier order, as the accounts are listed: conversions are rounded, so the order of
    // the sum is kept the same for every computation.
    TLMoney master;
    TLMoney cleared;
    for (FeBase* record : m_accounts->array()) {
        const auto& account = static_cast<const TLEAccount&>(*record);
        if (!account.includeInMasterBalance()) continue;
        auto state = m_states.find(account.identifier());
        if (state == m_states.end()) continue;
        // add() converts into the sum's currency, here the base: 50.00 at a rate of 2 adds 25.00.
        master.add(state->second.balance);
        cleared.add(state->second.cleared);
    }
    m_masterBalance = master;
    m_masterClearedBalance = cleared;
    m_mastersDirty = false;
}

size_t TLRegister::findRow(const AccountState& state, const TLETransaction* transaction, double date)
{
    // Finds the first row with that date by binary search, then walks through the rows sharing it.
    // The result is SIZE_MAX when the transaction has no row here, so callers must test it before
    // using it as an index.
    auto at = std::lower_bound(state.rows.begin(), state.rows.end(), date, [](const Row& row, double d) { return row.date < d; });
    for (; at != state.rows.end() && at->date == date; ++at)
        if (at->key == transaction) return static_cast<size_t>(at - state.rows.begin());
    // Out of order (a key changed without a notification): look at every row.
    for (size_t i = 0; i < state.rows.size(); ++i)
        if (state.rows[i].key == transaction) return i;
    return SIZE_MAX;
}

void TLRegister::removeRowAt(AccountState& state, size_t index)
{
    state.rows.erase(state.rows.begin() + static_cast<std::ptrdiff_t>(index));
    if (!state.exact.empty()) state.exact.erase(state.exact.begin() + static_cast<std::ptrdiff_t>(index));
    // After the removal this index names the row that followed, whose sums still include the
    // removed amount.
    state.firstChanged = std::min(state.firstChanged, index);
}

// Removes a row from whichever account holds it. The place itself is left as it was, so the caller
// must overwrite it, as putIn and rebuild do.
void TLRegister::detachRow(const TLETransaction* transaction, const Place& place)
{
    AccountState* holder = stateWithIdentifier(place.account);
    if (holder == nullptr) return;
    size_t index = findRow(*holder, transaction, place.date);
    if (index == SIZE_MAX) return;
    removeRowAt(*holder, index);
    holder->dirty = true;
}

void TLRegister::forgetRows(AccountState& state)
{
    for (const Row& row : state.rows) {
        const Place* place = m_places.find(row.key);
        // Only places that still name this account are erased; a transaction may meanwhile be
        // filed under another one. The keys are used as plain addresses here, and the transactions
        // are not read.
        if (place != nullptr && place->account == state.identifier) m_places.erase(row.key);
    }
    state.rows.clear();
    state.exact.clear();
    state.firstChanged = 0;
}

// Finds the row of a transaction and the state holding it, or null when it counts in no balance.
// The callers run refresh() first, and `holder` is set only when a row is returned.
TLRegister::Row* TLRegister::rowFor(const TLETransaction& transaction, AccountState** holder)
{
    if (transaction.newRecord()) return nullptr;
    const Place* place = m_places.find(&transaction);
    if (place == nullptr) return nullptr;
    AccountState* state = stateWithIdentifier(place->account);
    if (state == nullptr) return nullptr;
    size_t index = findRow(*state, &transaction, place->date);
    if (index == SIZE_MAX) return nullptr;
    *holder = state;
    return &state->rows[index];
}

// Builds the money of a row on first use, so only rows that are shown pay for formatting. `index`
// must be the row's own position, because the decimal sums are looked up by it.
const TLMoney& TLRegister::moneyOf(Row& row, const AccountState& state, size_t index)
{
    // In the currency the account was summed in.
    if (!row.money) {
        fe::Decimal amount = state.exact.empty() ? decimalOfCents(row.runningCents) : state.exact[index].running;
        row.money = std::make_unique<TLMoney>(amount, state.currency.get());
    }
    return *row.money;
}

TLRegister::AccountState* TLRegister::stateFor(const TLEAccount& account)
{
    auto state = m_states.find(account.identifier());
    // The object is compared as well as the identifier, so a different record with the same number
    // does not mark a state that is not its own.
    if (state == m_states.end() || state->second.account.get() != &account) return nullptr;
    return &state->second;
}

TLRegister::AccountState* TLRegister::stateWithIdentifier(int64_t identifier)
{
    auto state = m_states.find(identifier);
    return state == m_states.end() ? nullptr : &state->second;
}

std::vector<TLEAccount*> TLRegister::accounts() const
{
    std::vector<TLEAccount*> out;
    for (FeBase* record : m_accounts->array()) out.push_back(static_cast<TLEAccount*>(record));
    return out;
}

std::optional<TLMoney> TLRegister::balanceForAccount(const TLEAccount& account)
{
    refresh();
    auto state = m_states.find(account.identifier());
    // An account without a state gives none, which differs from a balance of zero.
    if (state == m_states.end()) return std::nullopt;
    return state->second.balance;
}

std::optional<TLMoney> TLRegister::clearedBalanceForAccount(const TLEAccount& account)
{
    refresh();
    auto state = m_states.find(account.identifier());
    if (state == m_states.end()) return std::nullopt;
    return state->second.cleared;
}

std::optional<TLStyledValue> TLRegister::balanceForTransaction(const TLETransaction& transaction)
{
    refresh();
    AccountState* state = nullptr;
    Row* row = rowFor(transaction, &state);
    if (row == nullptr) return std::nullopt;
    // The distance from the start of the rows is the index that moneyOf needs.
    return moneyOf(*row, *state, static_cast<size_t>(row - state->rows.data())).styledValue();
}

double TLRegister::balanceAmountForTransaction(const TLETransaction& transaction)
{
    refresh();
    AccountState* state = nullptr;
    const Row* row = rowFor(transaction, &state);
    // Zero also stands for a transaction that counts in no balance; balanceForTransaction tells
    // the two apart.
    if (row == nullptr) return 0.0;
    // Hundredths divided as doubles round as the decimal would.
    if (state->exact.empty()) return static_cast<double>(row->runningCents) / 100.0;
    return state->exact[static_cast<size_t>(row - state->rows.data())].running.toDouble();
}

double TLRegister::masterBalance() { return masterBalanceAsMoney().doubleValue(); }

double TLRegister::masterClearedBalance() { return masterClearedBalanceAsMoney().doubleValue(); }

TLMoney TLRegister::masterBalanceAsMoney()
{
    refresh();
    return m_masterBalance;
}

TLMoney TLRegister::masterClearedBalanceAsMoney()
{
    refresh();
    return m_masterClearedBalance;
}

// Throws everything away and computes it at once, where the other paths wait for a read.
void TLRegister::updateBalances()
{
    if (!connectionAlive()) return;
    if (m_refreshing) {
        // Asked from inside a computation (an observer of a list being loaded): the tables are in
        // use, so the work is left to the computation under way.
        markAll();
        return;
    }
    std::shared_ptr<FeSqlite> database = m_database.lock();
    m_places.clear();
    m_states.clear();
    // Sized by the transactions already loaded, so that filing them does not make the table grow
    // step by step.
    m_places.reserve(database->existingObjectsForEntity(TLETransaction::entityClass().name()).size());
    m_accountsChanged = true;
    m_mastersDirty = true;
    refresh();
    // The sums are fresh, so they are announced without being marked stale again.
    announceMasters(true);
}

// ---- Places

size_t TLRegister::PlaceTable::home(const TLETransaction* transaction) const
{
    // Records are aligned: the low bits say nothing, a multiplicative hash spreads the rest.
    auto bits = reinterpret_cast<uintptr_t>(transaction) >> 4;
    // The mask works as a remainder only because the slot count is a power of two: 64 at first,
    // then doubled. The table must not be empty here.
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 20) & (m_slots.size() - 1);
}

TLRegister::Place* TLRegister::PlaceTable::find(const TLETransaction* transaction)
{
    // An empty slot holds no transaction: null is never a key.
    if (m_slots.empty() || transaction == nullptr) return nullptr;
    // Linear probing, wrapping at the end of the table. It stops at the first empty slot, which is
    // why erase must not leave holes in a run.
    for (size_t i = home(transaction);; i = (i + 1) & (m_slots.size() - 1)) {
        Slot& slot = m_slots[i];
        if (slot.key == transaction) return &slot.place;
        if (slot.key == nullptr) return nullptr;
    }
}

TLRegister::Place& TLRegister::PlaceTable::enter(const TLETransaction* transaction, const Place& place, bool& added)
{
    FE_ASSERT(transaction != nullptr, "a place needs a transaction");
    // At most half full, so that probes stay short and always end at an empty slot.
    if ((m_count + 1) * 2 > m_slots.size()) grow(std::max<size_t>(64, m_slots.size() * 2));
    for (size_t i = home(transaction);; i = (i + 1) & (m_slots.size() - 1)) {
        Slot& slot = m_slots[i];
        if (slot.key == transaction) {
            added = false;
            return slot.place;
        }
        if (slot.key == nullptr) {
            slot.key = transaction;
            slot.place = place;
            ++m_count;
            added = true;
            return slot.place;
        }
    }
}

void TLRegister::PlaceTable::prefetch(const TLETransaction* transaction) const
{
    // Only a hint to the processor that the slot will soon be written; leaving it out would change
    // no result.
    if (!m_slots.empty()) __builtin_prefetch(&m_slots[home(transaction)], 1);
}

void TLRegister::PlaceTable::erase(const TLETransaction* transaction)
{
    if (m_slots.empty() || transaction == nullptr) return;
    const size_t mask = m_slots.size() - 1;
    size_t i = home(transaction);
    while (m_slots[i].key != transaction) {
        if (m_slots[i].key == nullptr) return;
        i = (i + 1) & mask;
    }
    // Backward shift: later entries of the probe run move up, so that no run has a hole.
    for (size_t j = (i + 1) & mask; m_slots[j].key != nullptr; j = (j + 1) & mask) {
        size_t wanted = home(m_slots[j].key);
        // An entry may move into the gap only if its home slot does not lie after the gap. With
        // entries in 5, 6 and 7 whose homes are 5, 5 and 7, erasing the first moves the second to
        // 5, while the third stays and slot 6 is emptied. The mask keeps the distances right
        // across the end of the table.
        if (((j - wanted) & mask) >= ((j - i) & mask)) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot();
    --m_count;
}

void TLRegister::PlaceTable::clear()
{
    // The capacity is kept, so filling the table again needs no new memory up to the same size.
    std::fill(m_slots.begin(), m_slots.end(), Slot());
    m_count = 0;
}

void TLRegister::PlaceTable::reserve(size_t count)
{
    // Doubles until the entries fill at most half: 100 entries need 200 slots and get 256.
    size_t capacity = 64;
    while (capacity < count * 2) capacity *= 2;
    if (capacity > m_slots.size()) grow(capacity);
}

void TLRegister::PlaceTable::grow(size_t capacity)
{
    std::vector<Slot> old;
    // The old slots are set aside and entered again, since each home depends on the table size.
    // The new capacity must hold all of them at half load, or enter() would call grow() in the
    // middle of the loop.
    old.swap(m_slots);
    m_slots.assign(capacity, Slot());
    m_count = 0;
    bool added = false;
    for (const Slot& slot : old)
        if (slot.key != nullptr) enter(slot.key, slot.place, added);
}

fe::ObserverToken TLRegister::addBalancesObserver(BalancesCallback callback) const
{
    // Passing this register as the sender matches the post in announceMasters, so the callback
    // hears of this register's balances.
    return fe::NotificationCenter::defaultCenter().addObserver(TLBalancesChangedNotification, this, std::move(callback));
}
