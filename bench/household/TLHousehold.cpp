/*
 * Fills a new database file with ten years of a made-up household's accounts and transactions, and
 * returns counts of what it wrote. The generator sets up the schema, silences notifications and
 * runs one Household inside a single transaction. Household prepares currencies, accounts, types
 * and payees first, since the later steps use them unchecked, then adds rows until the requested
 * number is reached. The running row count also serves as the calendar: the share of rows written
 * decides the current date. Each kind of entry starts a transaction with begin, gives it a
 * category or splits, and passes it to finish, which saves and counts it.
 */
#include "TLHousehold.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "FeDate.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLECurrency.h"
#include "TLEMigrationHandler.h"
#include "TLEPayee.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"

namespace {

constexpr double kDaySeconds = 86400.0;
// 2016-01-01 12:00 GMT to 2025-12-31 12:00 GMT: noon keeps every date on its day in any time zone
// the tests use.
constexpr double kFirstDay = 5478.0 * kDaySeconds + 12 * 3600.0;
// Days are numbered from 0 to kDays - 1, so 3651 is the last day that dateNow gives and the day
// from which ages are counted.
constexpr double kDays = 3652.0;

// Amounts as a person types them: whole hundredths.
double hundredths(double value) { return std::round(value * 100.0) / 100.0; }

// The numbers are stored as the account's type index, so they must not be renumbered to close the
// gap.
enum class Kind { Checking = 0, Savings = 1, Cash = 2, CreditCard = 3, MoneyMarket = 6 };

// The currency is an index into m_currencies. The weights happen to add up to 100, so each reads
// as a percentage, but spendingAccount works with any positive total.
struct AccountPlan {
    const char* name;
    Kind kind;
    int currency;  // 0 base, 1 euro, 2 pound
    double beginningBalance;
    int weight;  // share of the everyday spending
};

// The busiest account comes first: it holds the salary, the bills and most of the checks.
const AccountPlan kAccounts[] = {
    {"Checking", Kind::Checking, 0, 2400.00, 44},
    {"Credit Card", Kind::CreditCard, 0, 0.00, 22},
    {"Cash", Kind::Cash, 0, 150.00, 10},
    {"Euro Checking", Kind::Checking, 1, 1800.00, 12},
    {"Euro Card", Kind::CreditCard, 1, 0.00, 6},
    {"Savings", Kind::Savings, 0, 12000.00, 2},
    {"Sterling Savings", Kind::Savings, 2, 4000.00, 2},
    {"Money Market", Kind::MoneyMarket, 0, 25000.00, 2},
};
constexpr int kAccountCount = sizeof kAccounts / sizeof kAccounts[0];

struct Spending {
    const char* category;
    double low;
    double high;
    bool cash;  // paid in cash as often as by card
};

const Spending kSpending[] = {
    {"Groceries", 12, 180, true},       {"Dining Out", 8, 95, true},     {"Fuel", 25, 85, false},
    {"Parking", 2, 25, true},           {"Auto Service", 60, 900, false}, {"Clothing", 15, 240, false},
    {"Entertainment", 8, 120, true},    {"Gifts", 10, 150, true},        {"Doctor", 20, 180, false},
    {"Prescriptions", 5, 60, true},     {"Dental", 40, 400, false},      {"Home Repair", 20, 700, false},
    {"Furnishings", 30, 900, false},    {"Personal Care", 6, 70, true},  {"Pets", 10, 140, false},
    {"Travel", 80, 1500, false},        {"Education", 20, 600, false},   {"Charity", 5, 200, true},
    {"Childcare", 30, 400, false},      {"Miscellaneous", 3, 90, true},
};

// Equal low and high values make a fixed bill, because amount then returns low as it is.
struct Bill {
    const char* category;
    const char* payee;
    double low;
    double high;
};

// Order matters: monthly always pays the first four bills and leaves out each of the others one
// time in ten.
const Bill kBills[] = {
    {"Rent", "Harbor View Properties", 1350, 1350}, {"Electricity", "City Power & Light", 45, 160},
    {"Gas", "Northern Gas Company", 20, 140},        {"Water", "Municipal Water Works", 25, 60},
    {"Internet", "Fibrelink", 49.99, 49.99},         {"Telephone", "Callwave Mobile", 35, 70},
    {"Cable TV", "Vista Cable", 59.99, 59.99},       {"Auto Insurance", "Shield Mutual", 92.40, 92.40},
    {"Health Insurance", "CarePlus Health", 210, 210}, {"Home Insurance", "Shield Mutual", 31.15, 31.15},
};
constexpr int kBillCount = sizeof kBills / sizeof kBills[0];

const char* const kPayeeFirst[] = {"North", "Green", "City", "Blue", "Oak", "Harbor", "Summit", "Maple", "River",
                                   "Golden", "Silver", "Sunrise", "Pine", "Lake", "Union", "Corner", "Star",
                                   "Old Town", "Bright", "Village"};
const char* const kPayeeSecond[] = {"Market", "Grocers", "Bistro", "Cafe", "Pharmacy", "Garage", "Books", "Outfitters",
                                    "Hardware", "Pet Supply", "Dental Care", "Clinic", "Cinema", "Bakery", "Deli",
                                    "Fuel Stop"};
const char* const kMemos[] = {"birthday", "weekend", "school trip", "reimburse", "for the house", "with Sam", "online order",
                              "returned later", "holiday", "monthly"};

// Notifications off for bulk work, back on (each posting its class-level "changed") at the end.
class BulkMode {
public:
    // The destructor turns notifications on whatever their state was before, so these objects must
    // not be nested: the end of an inner one would also end the silence of the outer one.
    BulkMode()
    {
        for (const FeEntityClass* entity : entities()) entity->setEnableNotification(false);
    }
    ~BulkMode()
    {
        for (const FeEntityClass* entity : entities()) entity->setEnableNotification(true);
    }
    BulkMode(const BulkMode&) = delete;
    BulkMode& operator=(const BulkMode&) = delete;

private:
    static std::vector<const FeEntityClass*> entities()
    {
        return {&TLECurrency::entityClass(),  &TLETransactionType::entityClass(), &TLEClass::entityClass(),
                &TLECategory::entityClass(),  &TLEAccount::entityClass(),         &TLEPayee::entityClass(),
                &TLETransaction::entityClass(), &TLESplit::entityClass()};
    }
};

// Makes a database the default for one scope, also when an exception ends it. The destructor
// leaves no default at all; it does not bring back an earlier one.
class DefaultDatabase {
public:
    explicit DefaultDatabase(std::shared_ptr<FeSqlite> database) { FeSqlite::setDefaultDatabase(std::move(database)); }
    ~DefaultDatabase() { FeSqlite::setDefaultDatabase(nullptr); }
    DefaultDatabase(const DefaultDatabase&) = delete;
    DefaultDatabase& operator=(const DefaultDatabase&) = delete;
};

// Good for one call of make, as the accounts and counts pile up in the members. Every random
// choice draws from the one generator, so an added or removed draw changes everything after it.
// The same seed and size repeat a household only with the same compiler and standard library,
// whose distributions and string hash are their own.
class Household {
public:
    Household(const TLHouseholdGenerator::Options& options) : m_options(options), m_random(options.seed) {}

    TLHouseholdSummary make();

private:
    struct Account {
        TLEAccount* record = nullptr;
        const AccountPlan* plan = nullptr;
        // The last check number used, despite its name: everydaySpending raises it before use, so
        // a start of 500 makes 501 the first check.
        int nextCheck = 0;
    };

    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p; }
    double amount(double low, double high)
    {
        if (low >= high) return low;
        // Small amounts are the common ones.
        double u = std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
        // Squaring u pulls the values towards low: from 12 to 180, a middling u of 0.5 gives 54
        // and not 96.
        return hundredths(low + (high - low) * u * u);
    }
    template <class T, size_t N>
    const T& any(const T (&items)[N])
    {
        return items[static_cast<size_t>(between(0, static_cast<int>(N) - 1))];
    }

    void prepareCurrencies();
    void prepareAccounts();
    void prepareLists();
    TLECategory* category(const std::string& name);
    const std::string& payeeFor(const std::string& category);

    fe::Date dateNow() const
    {
        // Turns progress into a day: with 50,000 of 100,000 rows written it is day 1826. The
        // divisor is above zero here, as the loop in make does not run when no rows are asked for.
        double day = std::floor(kDays * static_cast<double>(m_summary.transactions) / m_options.transactions);
        return fe::Date::fromReference(kFirstDay + std::min(day, kDays - 1) * kDaySeconds);
    }
    fe::Date jittered(fe::Date date)
    {
        // Moves a date back by up to three days, so rows are not entered strictly in date order.
        // The clamp below keeps day 1 less 3 from falling before the first day.
        double day = (date.sinceReference() - kFirstDay) / kDaySeconds + between(-3, 0);
        return fe::Date::fromReference(kFirstDay + std::max(0.0, day) * kDaySeconds);
    }
    // Older rows are reconciled, the last weeks' cleared or not yet.
    int statusFor(fe::Date date)
    {
        // Age in days before the last day of the period. A row 100 days old gets status 2 in 97 of
        // 100 cases and 1 otherwise; at exactly 60 days the middle band applies.
        double age = kDays - 1 - (date.sinceReference() - kFirstDay) / kDaySeconds;
        // Status 3, which finish counts as void, is drawn first and so is equally likely at every
        // age.
        if (chance(0.004)) return 3;
        if (age > 60) return chance(0.97) ? 2 : 1;
        if (age > 15) return chance(0.7) ? 1 : 0;
        return chance(0.2) ? 1 : 0;
    }
    Account& spendingAccount()
    {
        int total = 0;
        for (const AccountPlan& plan : kAccounts) total += plan.weight;
        // Walks the accounts, taking each weight off the pick until it falls below zero: 50 less
        // 44 is 6, less 22 is -16, so the second account is chosen. This needs m_accounts to hold
        // one entry for each plan; the front account is only a fallback.
        int pick = between(0, total - 1);
        for (Account& account : m_accounts) {
            pick -= account.plan->weight;
            if (pick < 0) return account;
        }
        return m_accounts.front();
    }

    TLETransaction* begin(Account& account, fe::Date date, TLETransactionType* type, double value, const std::string& payee);
    void finish(TLETransaction* transaction, fe::Date date, int twins);
    void everydaySpending();
    void splitPurchase();
    void bill(const Bill& bill, fe::Date date);
    void salary(fe::Date date);
    void transfer(Account& from, Account& to, double value, fe::Date date, const std::string& payee);
    void monthly(fe::Date date);

    TLHouseholdGenerator::Options m_options;
    std::mt19937 m_random;
    TLHouseholdSummary m_summary;
    std::vector<Account> m_accounts;
    TLECurrency* m_currencies[3] = {};
    std::map<std::string, TLECategory*> m_categories;
    std::vector<std::string> m_payees;
    // Payees that have already memorized a transaction; finish looks here so that only the first
    // one is remembered.
    std::map<std::string, TLEPayee*> m_payeeRecords;
    std::vector<TLEClass*> m_classes;
    TLETransactionType* m_check = nullptr;
    TLETransactionType* m_withdrawal = nullptr;
    TLETransactionType* m_deposit = nullptr;
    TLETransactionType* m_charge = nullptr;
    TLETransactionType* m_payment = nullptr;
    TLETransactionType* m_atm = nullptr;
    TLETransactionType* m_eft = nullptr;
    // No real month is -1, so the first pass of make always counts as the start of a month.
    int m_month = -1;
    int m_fitId = 0;
};

void Household::prepareCurrencies()
{
    // An existing base currency is kept as it is, and one is created only if there is none. The
    // other two are found by symbol, but their rates are set in either case.
    m_currencies[0] = TLECurrency::baseCurrency();
    if (m_currencies[0] == nullptr) {
        m_currencies[0] = TLECurrency::create({{"symbol", std::string("$")}, {"currencyId", 1}, {"conversion", 1.0}});
        m_currencies[0]->save();
    }
    const char* symbols[] = {"€", "£"};
    const double rates[] = {0.92, 0.79};
    for (int i = 0; i < 2; ++i) {
        TLECurrency* currency = TLECurrency::findFirstBySymbol(symbols[i]);
        if (currency == nullptr) {
            currency = TLECurrency::createWithFreeCurrencyId();
            if (currency == nullptr) throw std::runtime_error("no free currency id for the household");
            currency->setSymbol(std::string(symbols[i]));
        }
        currency->setConversion(rates[i]);
        currency->save();
        // The order of the symbols fixes the indexes: 1 is the euro and 2 the pound, as the
        // account plans expect.
        m_currencies[i + 1] = currency;
    }
    m_summary.currencies = 3;
}

void Household::prepareAccounts()
{
    for (const AccountPlan& plan : kAccounts) {
        // An account that already has the planned name is taken over and its settings are
        // overwritten, so no second one of that name is made.
        TLEAccount* account = TLEAccount::findFirstByName(plan.name);
        if (account == nullptr) {
            account = TLEAccount::createNewAccount();
            account->setName(std::string(plan.name));
        }
        account->setTypeIndex(static_cast<int>(plan.kind));
        account->setCurrency(m_currencies[plan.currency]);
        account->setBeginningBalance(plan.beginningBalance);
        account->setIncludeInMasterBalance(true);
        account->saveAndUpdateCategory();
        // Keeps the order of kAccounts, on which monthly relies for its fixed positions. The
        // vector must not grow later, because other methods hold references into it.
        m_accounts.push_back(Account{account, &plan, plan.kind == Kind::Checking ? between(100, 3000) : 0});
    }
    m_summary.accounts = kAccountCount;
}

void Household::prepareLists()
{
    m_check = TLETransactionType::findFirstByName("Check");
    m_withdrawal = TLETransactionType::withdrawal();
    m_deposit = TLETransactionType::deposit();
    m_charge = TLETransactionType::findFirstByName("Charge");
    m_payment = TLETransactionType::findFirstByName("Payment");
    m_atm = TLETransactionType::findFirstByName("ATM");
    m_eft = TLETransactionType::findFirstByName("EFT");
    // Stops here if a type is missing, because the entries pass these pointers on without checking
    // them.
    if (!m_check || !m_withdrawal || !m_deposit || !m_charge || !m_payment || !m_atm || !m_eft)
        throw std::runtime_error("the household needs the built-in transaction types");
    m_classes = TLEClass::classes();

    for (const char* first : kPayeeFirst)
        for (const char* second : kPayeeSecond) m_payees.push_back(std::string(first) + " " + second);
    for (const Bill& bill : kBills) m_payees.push_back(bill.payee);
    // std::unique drops only neighbouring duplicates, so the names must be sorted first. The 320
    // combinations and 10 bills leave 329 names, as two bills share a payee.
    std::sort(m_payees.begin(), m_payees.end());
    m_payees.erase(std::unique(m_payees.begin(), m_payees.end()), m_payees.end());
    m_summary.payeeNames = static_cast<int>(m_payees.size());
}

TLECategory* Household::category(const std::string& name)
{
    // The map saves a lookup for each transaction. Its size is what the summary reports, so that
    // figure counts the categories asked for here, not those in the file.
    auto found = m_categories.find(name);
    if (found != m_categories.end()) return found->second;
    TLECategory* category = TLECategory::findOrCreateByName(name);
    m_categories[name] = category;
    m_summary.categories = static_cast<int>(m_categories.size());
    return category;
}

const std::string& Household::payeeFor(const std::string& category)
{
    // Each category keeps to a dozen payees of the pool, as a household keeps to its shops.
    size_t base = std::hash<std::string>()(category) % m_payees.size();
    // The name's hash fixes a starting place, and up to eleven steps of 7 lead on from it,
    // wrapping at the end. From 320 in a pool of 329, the second step lands on 5.
    return m_payees[(base + static_cast<size_t>(between(0, 11)) * 7) % m_payees.size()];
}

TLETransaction* Household::begin(Account& account, fe::Date date, TLETransactionType* type, double value,
                                 const std::string& payee)
{
    // The transaction is not saved yet: the caller adds a category or splits and then calls
    // finish. The payee name is always set, which finish depends on.
    TLETransaction* transaction = TLETransaction::createTransaction(account.record);
    transaction->setDate(date);
    transaction->setType(type);
    transaction->setAmount(value);
    transaction->setPayeeName(payee);
    if (chance(0.08)) transaction->setMemo(std::string(any(kMemos)));
    // The test for an empty list comes first, as the index range would otherwise run from 0 to -1.
    if (!m_classes.empty() && chance(0.12))
        transaction->setTransactionClass(m_classes[static_cast<size_t>(between(0, static_cast<int>(m_classes.size()) - 1))]);
    return transaction;
}

// Saves the transaction and counts it together with its twins, the matching rows in other
// accounts. The caller must pass the right number of twins, or the summary and the calendar drift
// from the file.
void Household::finish(TLETransaction* transaction, fe::Date date, int twins)
{
    int status = statusFor(date);
    transaction->setStatus(status);
    if (status == 3) ++m_summary.voids;
    TLEAccount* account = transaction->account();
    // Downloaded rows awaiting review: recent ones of the accounts the bank serves online.
    double age = kDays - 1 - (date.sinceReference() - kFirstDay) / kDaySeconds;
    // About one in ten of the main account's rows from the last 45 days becomes a downloaded one.
    // Its status is then set to 1, whatever was drawn above, but void rows are left alone.
    if (status != 3 && age < 45 && account == m_accounts[0].record && chance(0.1)) {
        transaction->setAccepted(1);
        transaction->setStatus(1);
        transaction->setFitId("FIT" + std::to_string(++m_fitId));
        ++m_summary.downloaded;
    }
    transaction->save();
    m_summary.transactions += 1 + twins;
    // Each payee remembers the first transaction made with it, as the transaction sheet does.
    const std::string& payee = *transaction->payeeName();
    if (!m_payeeRecords.count(payee)) {
        TLEPayee* record = TLEPayee::findOrCreateByName(payee, true);
        record->memorize(transaction);
        m_payeeRecords[payee] = record;
        m_summary.payeeRecords = static_cast<int>(m_payeeRecords.size());
    }
}

void Household::everydaySpending()
{
    Account& account = spendingAccount();
    const Spending& spending = any(kSpending);
    fe::Date date = jittered(dateNow());
    const Kind kind = account.plan->kind;
    TLETransactionType* type = kind == Kind::CreditCard ? m_charge : (chance(0.5) ? m_withdrawal : m_eft);
    TLETransaction* transaction =
        begin(account, date, type, amount(spending.low, spending.high), payeeFor(spending.category));
    if (kind == Kind::Checking && chance(0.12)) {
        // Replaces the type chosen above. Only the account record in memory learns the new check
        // number here; make saves the accounts at the end.
        transaction->setType(m_check);
        transaction->setCheckNumber(++account.nextCheck);
        account.record->setLastCheckNumber(account.nextCheck);
        ++m_summary.checks;
    }
    transaction->setCategory(category(spending.category));
    finish(transaction, date, 0);
}

void Household::splitPurchase()
{
    Account& account = spendingAccount();
    fe::Date date = jittered(dateNow());
    const bool card = account.plan->kind == Kind::CreditCard;
    // The amount starts at 0 because it is known only once the splits have been drawn.
    TLETransaction* transaction = begin(account, date, card ? m_charge : m_withdrawal, 0, payeeFor("split"));
    int splits = between(2, 4);
    double total = 0;
    int twins = 0;
    for (int slot = 0; slot < splits; ++slot) {
        const Spending& spending = any(kSpending);
        double value = amount(spending.low, spending.high / 2);
        TLECategory* target = category(spending.category);
        // Cash back at the till, or a share put aside: a split into another account of the same
        // currency.
        if (slot == splits - 1 && !card && chance(0.2)) {
            // Takes the first cash or savings account in the same currency. From Checking that is
            // Cash; from Euro Checking there is none, so the split keeps its spending category and
            // no twin is counted.
            for (Account& other : m_accounts) {
                if (other.record != account.record && other.plan->currency == account.plan->currency &&
                    (other.plan->kind == Kind::Cash || other.plan->kind == Kind::Savings)) {
                    target = other.record->category();
                    value = static_cast<double>(between(2, 10)) * 10.0;
                    ++twins;
                    ++m_summary.splitTransfers;
                    break;
                }
            }
        }
        std::optional<std::string> memo;
        if (chance(0.2)) memo = std::string(any(kMemos));
        transaction->updateSplitAtIndex(slot, target, nullptr, memo, value);
        total += value;
    }
    // Adding binary fractions can leave a tiny remainder, so the sum is rounded back to whole
    // hundredths.
    transaction->setAmount(hundredths(total));
    ++m_summary.splitTransactions;
    finish(transaction, date, twins);
}

void Household::transfer(Account& from, Account& to, double value, fe::Date date, const std::string& payee)
{
    TLETransaction* transaction = begin(from, date, m_withdrawal, value, payee);
    // Giving the transaction the category of the other account is what makes it a transfer.
    transaction->setCategoryAndAdjustTransfer(to.record->category());
    finish(transaction, date, 1);
    // A twin starts uncleared; the statement of its own account clears it in time.
    if (TLETransaction* twin = transaction->transferTransaction()) {
        int status = statusFor(date);
        twin->setStatus(status == 3 ? 2 : status);
        twin->save();
    }
    ++m_summary.wholeTransfers;
}

void Household::bill(const Bill& bill, fe::Date date)
{
    Account& checking = m_accounts[0];
    TLETransaction* transaction = begin(checking, date, m_eft, amount(bill.low, bill.high), bill.payee);
    transaction->setCategory(category(bill.category));
    finish(transaction, date, 0);
}

void Household::salary(fe::Date date)
{
    Account& checking = m_accounts[0];
    TLETransaction* transaction = begin(checking, date, m_deposit, 0, "Northwind Engineering");
    double gross = amount(3100, 3300);
    // A gross of 3200 gives a tax of 704 and a net pay of 2496.
    double tax = hundredths(gross * 0.22);
    if (chance(0.5)) {
        // The pay slip: salary and a bonus now and then as splits of one deposit.
        transaction->updateSplitAtIndex(0, category("Salary"), nullptr, std::nullopt, hundredths(gross - tax));
        // With no bonus drawn, slot 1 stays unused and the deposit has a single split.
        double bonus = chance(0.15) ? amount(200, 1200) : 0;
        if (bonus > 0) transaction->updateSplitAtIndex(1, category("Bonus"), nullptr, std::nullopt, bonus);
        transaction->setAmount(hundredths(gross - tax + bonus));
        ++m_summary.splitTransactions;
    } else {
        transaction->setAmount(hundredths(gross - tax));
        transaction->setCategory(category("Salary"));
    }
    finish(transaction, date, 0);
}

void Household::monthly(fe::Date date)
{
    // These positions must match the order of kAccounts; a new account belongs at the end of that
    // table.
    Account& checking = m_accounts[0];
    Account& card = m_accounts[1];
    Account& cash = m_accounts[2];
    Account& euro = m_accounts[3];
    Account& euroCard = m_accounts[4];
    Account& savings = m_accounts[5];
    Account& sterling = m_accounts[6];
    Account& market = m_accounts[7];
    salary(date);
    // The second salary comes 14 days later but is held to the last day: from day 3645 it lands on
    // 3651.
    salary(fe::Date::fromReference(std::min(date.sinceReference() + 14 * kDaySeconds, kFirstDay + (kDays - 1) * kDaySeconds)));
    for (int i = 0; i < kBillCount; ++i)
        if (i < 4 || chance(0.9)) bill(kBills[i], date);
    transfer(checking, card, amount(300, 1400), date, "Card payment");
    transfer(euro, euroCard, amount(100, 600), date, "Card payment");
    transfer(checking, savings, static_cast<double>(between(1, 6)) * 50.0, date, "Saving");
    for (int week = 0; week < 4; ++week)
        transfer(checking, cash, static_cast<double>(between(2, 12)) * 10.0, date, "Cash machine");
    if (chance(0.5)) transfer(checking, euro, amount(200, 800), date, "To the euro account");
    if (chance(0.2)) transfer(savings, sterling, amount(100, 500), date, "To the sterling account");
    if (chance(0.3)) transfer(savings, market, amount(500, 2000), date, "Investing");
    TLETransaction* interest = begin(market, date, m_deposit, amount(20, 90), "Money market interest");
    interest->setCategory(category("Interest Income"));
    finish(interest, date, 0);
}

TLHouseholdSummary Household::make()
{
    prepareCurrencies();
    prepareAccounts();
    prepareLists();
    while (m_summary.transactions < m_options.transactions) {
        fe::Date today = dateNow();
        // Cuts the period into 120 equal slices of about 30.4 days, not calendar months: day 30 is
        // still in slice 0 and day 31 in slice 1.
        int month = static_cast<int>((today.sinceReference() - kFirstDay) / (kDays * kDaySeconds) * 120.0);
        // The month's salary, bills and transfers come to some thirty rows: a small file has them
        // in some months only, so that everyday spending still makes most of it.
        if (month != m_month) {
            m_month = month;
            // A file of 2,000 rows gets a quarter of its months and one of 8,000 or more gets them
            // all. A month adds at most 33 rows, so with more than 40 to go it cannot pass the
            // target.
            if (m_options.transactions - m_summary.transactions > 40 && chance(m_options.transactions / 8000.0)) monthly(today);
            // Goes round again because the rows just added may have moved the date. The month is
            // already noted, so a skipped one is not drawn twice.
            continue;
        }
        if (chance(0.1))
            splitPurchase();
        else
            everydaySpending();
    }
    // Writes the check numbers that were raised on the account records along the way.
    for (Account& account : m_accounts) account.record->save();
    return m_summary;
}

}  // namespace

TLHouseholdSummary TLHouseholdGenerator::generate(const std::string& path, const Options& options)
{
    // Refuses a path that exists, so generated rows never mix with someone's data.
    if (std::filesystem::exists(path)) throw std::runtime_error("household: " + path + " exists already");
    std::shared_ptr<FeSqlite> database = FeSqlite::open(path);
    ::chmod(path.c_str(), 0600);
    // The record classes are used without naming a database, so the default must be in place
    // before the migration and stay until the rows are written.
    DefaultDatabase scope(database);
    fe::Error error;
    if (!TLEMigrationHandler::migrate(&error)) throw std::runtime_error("household: the new file could not be set up");
    TLHouseholdSummary summary;
    {
        // Declared before the transaction and so destroyed after it: notifications come back only
        // once the commit is done.
        BulkMode bulk;
        FeTransaction transaction(database);
        summary = Household(options).make();
        transaction.commit();
    }
    // Finds the account with the most live rows of kind 0; on a tie the lowest id wins. Without
    // such rows the loop body does not run and the summary keeps its initial values.
    for (const std::vector<std::string>& row :
         database->statement("SELECT account_id, COUNT(*) AS n FROM transactions WHERE kind = 0 AND deleted = 0 "
                             "GROUP BY account_id ORDER BY n DESC, account_id LIMIT 1")
             ->execute()) {
        summary.busiestAccount = std::stoll(row[0]);
        summary.busiestAccountTransactions = std::stoi(row[1]);
    }
    return summary;
}
