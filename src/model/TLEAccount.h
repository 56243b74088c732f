#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FeEntity.h"
#include "FeError.h"
#include "TLBlowfishContext.h"
#include "TLImageProvider.h"
#include "TLMoney.h"
#include "TLStatementDetails.h"

class TLECategory;
class TLECurrency;
class TLEFinancialInstitute;
class TLESplit;
class TLETransaction;
class TLETransactionType;
class TLOnlineLogin;
class TWDateRange;

// An account: a register of transactions in one currency (checking, savings, credit card, ...),
// with its reconciliation state and its online-banking set-up. Stored in table accounts in the
// version-19 column order (TLSchema::kAccountsDefinition). Every column from name to dt_end, and
// the two links, has a companion change flag "<column>_modified": a setter that changes the value
// raises its flag besides `modified`; a flag's own setter changes only the flag (and `modified`).
// Links: currency and category (the account's transfer category) are saved before the account; the
// cached list of the account's non-deleted transactions is loaded on first use.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLEAccount : public FeEntity<TLEAccount> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLEAccount*> accounts() { return findAll(); }
    static std::vector<TLEAccount*> accountsWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLEAccount*> findAllByUid(const fe::Data& value) { return findAllBy("uid", value); }
    static std::vector<TLEAccount*> findAllWithDeletedByUid(const fe::Data& value) { return findAllWithDeletedBy("uid", value); }
    static TLEAccount* findFirstByUid(const fe::Data& value) { return findFirstBy("uid", value); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLEAccount*> findAllByName(const std::string& value) { return findAllBy("name", value); }
    static std::vector<TLEAccount*> findAllWithDeletedByName(const std::string& value) { return findAllWithDeletedBy("name", value); }
    static TLEAccount* findFirstByName(const std::string& value) { return findFirstBy("name", value); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { changeField(m_name, std::move(name), "name"); }
    bool nameModified() const { return m_nameModified; }
    void setNameModified(bool nameModified) { changeField(m_nameModified, nameModified, "nameModified"); }
    int typeIndex() const { return m_typeIndex; }
    void setTypeIndex(int typeIndex) { changeField(m_typeIndex, typeIndex, "typeIndex"); }
    bool typeIndexModified() const { return m_typeIndexModified; }
    void setTypeIndexModified(bool typeIndexModified) { changeField(m_typeIndexModified, typeIndexModified, "typeIndexModified"); }
    const std::optional<std::string>& bank() const { return m_bank; }
    void setBank(std::optional<std::string> bank) { changeField(m_bank, std::move(bank), "bank"); }
    bool bankModified() const { return m_bankModified; }
    void setBankModified(bool bankModified) { changeField(m_bankModified, bankModified, "bankModified"); }
    const std::optional<std::string>& number() const { return m_number; }
    void setNumber(std::optional<std::string> number) { changeField(m_number, std::move(number), "number"); }
    bool numberModified() const { return m_numberModified; }
    void setNumberModified(bool numberModified) { changeField(m_numberModified, numberModified, "numberModified"); }
    const std::optional<std::string>& specific() const { return m_specific; }
    void setSpecific(std::optional<std::string> specific) { changeField(m_specific, std::move(specific), "specific"); }
    bool specificModified() const { return m_specificModified; }
    void setSpecificModified(bool specificModified) { changeField(m_specificModified, specificModified, "specificModified"); }
    double beginningBalance() const { return m_beginningBalance; }
    void setBeginningBalance(double beginningBalance) { changeField(m_beginningBalance, beginningBalance, "beginningBalance"); }
    bool beginningBalanceModified() const { return m_beginningBalanceModified; }
    void setBeginningBalanceModified(bool beginningBalanceModified) { changeField(m_beginningBalanceModified, beginningBalanceModified, "beginningBalanceModified"); }
    int iconIndex() const { return m_iconIndex; }
    void setIconIndex(int iconIndex) { changeField(m_iconIndex, iconIndex, "iconIndex"); }
    bool iconIndexModified() const { return m_iconIndexModified; }
    void setIconIndexModified(bool iconIndexModified) { changeField(m_iconIndexModified, iconIndexModified, "iconIndexModified"); }
    bool includeInMasterBalance() const { return m_includeInMasterBalance; }
    void setIncludeInMasterBalance(bool includeInMasterBalance) { changeField(m_includeInMasterBalance, includeInMasterBalance, "includeInMasterBalance"); }
    bool includeInMasterBalanceModified() const { return m_includeInMasterBalanceModified; }
    void setIncludeInMasterBalanceModified(bool includeInMasterBalanceModified) { changeField(m_includeInMasterBalanceModified, includeInMasterBalanceModified, "includeInMasterBalanceModified"); }
    bool online() const { return m_online; }
    void setOnline(bool online) { changeField(m_online, online, "online"); }
    bool onlineModified() const { return m_onlineModified; }
    void setOnlineModified(bool onlineModified) { changeField(m_onlineModified, onlineModified, "onlineModified"); }
    double lastEndingBalance() const { return m_lastEndingBalance; }
    void setLastEndingBalance(double lastEndingBalance) { changeField(m_lastEndingBalance, lastEndingBalance, "lastEndingBalance"); }
    bool lastEndingBalanceModified() const { return m_lastEndingBalanceModified; }
    void setLastEndingBalanceModified(bool lastEndingBalanceModified) { changeField(m_lastEndingBalanceModified, lastEndingBalanceModified, "lastEndingBalanceModified"); }
    const std::optional<fe::Date>& lastStatementClosingDate() const { return m_lastStatementClosingDate; }
    void setLastStatementClosingDate(std::optional<fe::Date> lastStatementClosingDate) { changeField(m_lastStatementClosingDate, std::move(lastStatementClosingDate), "lastStatementClosingDate"); }
    bool lastStatementClosingDateModified() const { return m_lastStatementClosingDateModified; }
    void setLastStatementClosingDateModified(bool lastStatementClosingDateModified) { changeField(m_lastStatementClosingDateModified, lastStatementClosingDateModified, "lastStatementClosingDateModified"); }
    double currentBeginningBalance() const { return m_currentBeginningBalance; }
    void setCurrentBeginningBalance(double currentBeginningBalance) { changeField(m_currentBeginningBalance, currentBeginningBalance, "currentBeginningBalance"); }
    bool currentBeginningBalanceModified() const { return m_currentBeginningBalanceModified; }
    void setCurrentBeginningBalanceModified(bool currentBeginningBalanceModified) { changeField(m_currentBeginningBalanceModified, currentBeginningBalanceModified, "currentBeginningBalanceModified"); }
    double currentEndingBalance() const { return m_currentEndingBalance; }
    void setCurrentEndingBalance(double currentEndingBalance) { changeField(m_currentEndingBalance, currentEndingBalance, "currentEndingBalance"); }
    bool currentEndingBalanceModified() const { return m_currentEndingBalanceModified; }
    void setCurrentEndingBalanceModified(bool currentEndingBalanceModified) { changeField(m_currentEndingBalanceModified, currentEndingBalanceModified, "currentEndingBalanceModified"); }
    double currentOnlineEndingBalance() const { return m_currentOnlineEndingBalance; }
    void setCurrentOnlineEndingBalance(double currentOnlineEndingBalance) { changeField(m_currentOnlineEndingBalance, currentOnlineEndingBalance, "currentOnlineEndingBalance"); }
    bool currentOnlineEndingBalanceModified() const { return m_currentOnlineEndingBalanceModified; }
    void setCurrentOnlineEndingBalanceModified(bool currentOnlineEndingBalanceModified) { changeField(m_currentOnlineEndingBalanceModified, currentOnlineEndingBalanceModified, "currentOnlineEndingBalanceModified"); }
    const std::optional<fe::Date>& currentStatementDate() const { return m_currentStatementDate; }
    void setCurrentStatementDate(std::optional<fe::Date> currentStatementDate) { changeField(m_currentStatementDate, std::move(currentStatementDate), "currentStatementDate"); }
    bool currentStatementDateModified() const { return m_currentStatementDateModified; }
    void setCurrentStatementDateModified(bool currentStatementDateModified) { changeField(m_currentStatementDateModified, currentStatementDateModified, "currentStatementDateModified"); }
    const std::optional<fe::Data>& onlineLogin() const { return m_onlineLogin; }
    void setOnlineLogin(std::optional<fe::Data> onlineLogin) { changeField(m_onlineLogin, std::move(onlineLogin), "onlineLogin"); }
    bool onlineLoginModified() const { return m_onlineLoginModified; }
    void setOnlineLoginModified(bool onlineLoginModified) { changeField(m_onlineLoginModified, onlineLoginModified, "onlineLoginModified"); }
    // The bank login kept in onlineLogin (defined in TLEAccountLogin.cpp). setLogin stores the
    // login's record, enciphered with the database password's context, or plain and without the
    // bank password when there is none; the account is not saved. login reads it back with the
    // context it was stored with: none when nothing (or nothing as long as a record) is stored. A
    // wrong context is not detected: it yields whatever the deciphered bytes read as.
    void setLogin(const TLOnlineLogin& login, const TLBlowfishContextPtr& context);
    std::optional<TLOnlineLogin> login(const TLBlowfishContextPtr& context) const;
    // The account keeps no credentials outside the login record: both answer empty text.
    std::string password() const { return {}; }
    std::string customerId() const { return {}; }
    int fiUid() const { return m_fiUid; }
    void setFiUid(int fiUid) { changeField(m_fiUid, fiUid, "fiUid"); }
    bool fiUidModified() const { return m_fiUidModified; }
    void setFiUidModified(bool fiUidModified) { changeField(m_fiUidModified, fiUidModified, "fiUidModified"); }
    const std::optional<std::string>& bankId() const { return m_bankId; }
    void setBankId(std::optional<std::string> bankId) { changeField(m_bankId, std::move(bankId), "bankId"); }
    bool bankIdModified() const { return m_bankIdModified; }
    void setBankIdModified(bool bankIdModified) { changeField(m_bankIdModified, bankIdModified, "bankIdModified"); }
    const std::optional<std::string>& dtEnd() const { return m_dtEnd; }
    void setDtEnd(std::optional<std::string> dtEnd) { changeField(m_dtEnd, std::move(dtEnd), "dtEnd"); }
    bool dtEndModified() const { return m_dtEndModified; }
    void setDtEndModified(bool dtEndModified) { changeField(m_dtEndModified, dtEndModified, "dtEndModified"); }
    TLECurrency* currency() const { return m_currency.get(); }
    void setCurrency(TLECurrency* currency);
    bool currencyModified() const { return m_currencyModified; }
    void setCurrencyModified(bool currencyModified) { changeField(m_currencyModified, currencyModified, "currencyModified"); }
    TLECategory* category() const { return m_category.get(); }
    void setCategory(TLECategory* category);
    bool categoryModified() const { return m_categoryModified; }
    void setCategoryModified(bool categoryModified) { changeField(m_categoryModified, categoryModified, "categoryModified"); }

    // The cached non-deleted transactions (loaded on first use, identifier order); the fresh list of all.
    std::vector<TLETransaction*> transactions();
    std::vector<TLETransaction*> transactionsWithDeleted();
    // Set or clear the child's account link (which moves it between the cached lists).
    void addTransaction(TLETransaction* transaction);
    void removeTransaction(TLETransaction* transaction);
    // The list side of that change: append when absent (loading the list) / take out of a loaded list.
    void addingTransaction(TLETransaction* transaction);
    void removingTransaction(TLETransaction* transaction);

    // New unsaved transactions of this account (TLETransaction::createTransaction), defined in
    // TLEAccountTransactions.cpp. createTransaction needs a saved account (else the assertion
    // "can't create a record for a new account"); createScheduledTransaction makes a kind-1
    // template and does not.
    TLETransaction* createTransaction();
    TLETransaction* createTransaction(const fe::Dictionary& values, const FeLinkValues& links = {});
    TLETransaction* createScheduledTransaction();

    // Negative, zero or positive as this record sorts before, with or after `other` (text ignoring case, none dates first).
    int compareByIdentifier(const TLEAccount& other) const { return compareByKey("identifier", other); }
    int compareByName(const TLEAccount& other) const { return compareByKey("name", other); }

    // The entity's rules follow here, defined in TLEAccountLogic.cpp.

    // The characters an account name may not hold, and its longest length in characters (Unicode
    // code points).
    static constexpr const char kInvalidNameCharacters[] = "\\/:*?\"<>|";
    static constexpr size_t kMaxNameLength = 25;

    // Seeds a new database from the resource "default_accounts.plist" (or the given file: an array
    // of initial values with property names as keys, plus "wellKnownUid"), each account in the base
    // currency unless its values name another, then gives each its transfer category; one write.
    // The currencies must be seeded first (an assertion otherwise); a missing resource folder fails
    // "Can't find bundle for class", a missing file "Can't find path to default accounts".
    static void loadDefaults();
    static void loadDefaults(const std::string& path);
    // A new, unsaved account named "New Account" (localised), in the master balance and in the base
    // currency (none without currencies); every other field empty, no change flag raised.
    static TLEAccount* createNewAccount();
    // 1 to 25 characters, none of kInvalidNameCharacters.
    static bool isValidAccountName(const std::string& name);
    // Each invalid character replaced by "-", then cut to 25 characters (never inside one).
    static std::string sanitizeAccountName(const std::string& name);
    // The check of every name given to an account (the account sheet, the import's new account):
    // refused with code 2 when it is not a valid name, with code 1 when another non-deleted account
    // has it (ASCII case ignored). `account` is the account being named, none for one not made yet.
    // Answers whether the name is accepted, filling `error` (when given) otherwise.
    static bool validateAccountName(const std::string& name, const TLEAccount* account = nullptr,
                                    fe::Error* error = nullptr);
    // Decimal digits only, not empty, not zero.
    static bool isValidCheckNumber(const std::string& text);
    // Whether a non-deleted online account has exactly this bank id and account number.
    static bool onlineAccountInUse(const std::string& bankId, const std::string& accountId);
    // Gives every non-deleted account without a transfer category one (createCategory) and saves
    // it; one write. Run when a file opens, so that accounts of older files all have one.
    static void createCategoriesForAllAccounts();

    // A seed's "wellKnownUid" (a number) makes the uid that well-known one.
    void postCreate(const fe::Dictionary& initialValues) override;

    bool isCheckingAccount() const { return m_typeIndex == 0; }
    // `specific` holds the last check number used, as decimal text; text that does not start with
    // a number reads as 0. Both answers are capped to the int range.
    int lastCheckNumber() const;
    int nextCheckNumber() const;
    // Stores the number in `specific`; observers of "checkNumber" hear of it.
    void setLastCheckNumber(int number);
    // The type a new transaction of this account starts with, chosen by its position in the list of
    // transaction types (checking and cash: Withdrawal, savings: Deposit, credit card: Charge, ...);
    // none when the account type lies beyond the list.
    TLETransactionType* defaultTransactionType() const;

    // "[<name>]": the name of the account's transfer category.
    std::string categoryName() const;
    // Links the transfer category: the category named categoryName (made and saved when there is
    // none), or a fresh one of that name when the one found is another account's (their names
    // differ only in case). The account itself is not saved. Fails an assertion when the account
    // has a transfer category already.
    void createCategory();
    // The save of the account sheet and the import: the transfer category is renamed after the
    // account (or made), then the account is saved with it; one write.
    void saveAndUpdateCategory();
    // Deletes the account in one write: the transactions and splits that file under its transfer
    // category drop it, the category is deleted, the schedules whose template is in the account are
    // deleted, and the account is deleted with its transactions. When any step fails, the file and
    // the records are left as they were and the failure is raised.
    void deleteAccount();

    // The institution whose directory id is fiUid, or none.
    TLEFinancialInstitute* financialInstitute() const;
    // The key of the register's balance tables.
    int64_t identifierAsNumber() const { return identifier(); }
    // The icon of iconIndex, or none; observers of "image" hear of changes of "iconIndex".
    std::shared_ptr<const TLImage> image() const;
    // "name: '<name>'".
    std::string description() const override;

    // Operations of the account, defined in TLEAccountOperations.cpp. Lists, walks, matching,
    // reconciling and purging take register transactions (kind 0) only: a schedule's template or
    // a memorized transaction is never listed, matched, reconciled or purged. The lists come from
    // the cached list of transactions (so deleted ones never appear) in identifier order. Bulk
    // work (the purges, finishReconcile, acceptAll) runs with notifications off as one SQL
    // transaction, after which the register recomputes once; when it fails, the file and the
    // records it touched are left as they were and the failure is raised.

    // Balances from the shared register (TLRegister::sharedRegister, which must exist), in the
    // account's currency: 0.0 / none when the register has none for the account.
    double balance() const;
    double clearedBalance() const;
    std::optional<TLMoney> balanceAsMoney() const;
    std::optional<TLMoney> clearedBalanceAsMoney() const;
    // The display form of balanceAsMoney.
    std::optional<TLStyledValue> balanceAsMoneyString() const;
    // Moves the beginning balance so that the balance (`which` 0) or the cleared balance (1) becomes
    // `newBalance`, exactly; any other `which` changes nothing. Saves the account.
    void setEndingBalance(int which, double newBalance);

    // A transfer out of this account into `target`, in one SQL transaction: a built-in Withdrawal
    // of the amount, payee, date and status, categorised with the target's transfer category,
    // and its twin in the target (a Deposit of the converted amount with the same status). Both
    // are saved; the withdrawal is answered. This account must be saved. On failure neither
    // exists, in the file or in memory.
    TLETransaction* transferTo(TLEAccount* target, fe::Date date, double amount, const std::string& payee, int status);

    // Dated within the range, both ends included.
    std::vector<TLETransaction*> transactionsInDateRange(const TWDateRange& range);
    // Exactly that status; clearedTransactions is status 1 (not 2), reconciledTransactions 2.
    std::vector<TLETransaction*> transactionsWithStatus(int status);
    std::vector<TLETransaction*> clearedTransactions() { return transactionsWithStatus(1); }
    std::vector<TLETransaction*> reconciledTransactions() { return transactionsWithStatus(2); }
    // Neither reconciled (2) nor void (3).
    std::vector<TLETransaction*> unreconciledTransactions();
    // Entered locally (accepted 0), neither reconciled nor void, by date (same dates in list order).
    std::vector<TLETransaction*> potentialMatchTransactions();
    // Downloaded and awaiting review (accepted 1), in balance order.
    std::vector<TLETransaction*> downloadedTransactions();
    // Downloaded, awaiting review and matched.
    std::vector<TLETransaction*> matchedTransactions();

    // Purges carry each amount into the beginning balance (unless void), detach the other sides of
    // transfers and delete the transactions (TLETransaction::purge), as one piece of bulk work.
    // Transactions of another kind, already deleted or never saved are left alone. The balance
    // stays as it was.
    void purgeTransactions(const std::vector<TLETransaction*>& transactions);
    // Dated up to `date`, its time of day included.
    void purgeBefore(fe::Date date);
    void purgeReconciled();
    // Status 1 only.
    void purgeCleared();

    // The statement the reconciliation window starts from: the one under way (status 1), else
    // the one after the last reconciled statement (status 2, beginning with its ending balance),
    // else the first (status 0, beginning with the beginning balance); a new statement's date is
    // calculateNextClosingDate and its ending balance 0.
    TLStatementDetails statementDetails() const;
    // One calendar month after the last statement's date at the same local time (31 January gives
    // the last day of February), or now when there was none.
    fe::Date calculateNextClosingDate() const;
    // A reconciled transaction dated now, paid to "Reconcile Adjustment", that makes up the
    // difference: a Withdrawal of a positive difference, a Deposit of the negated other one.
    // Saved and answered. The account must be saved.
    TLETransaction* createAdjustment(double difference);
    // Ends the reconciliation under way: the ticked transactions become reconciled, the
    // statement's ending balance and date become the last ones, the current statement is emptied
    // and the account saved.
    void finishReconcile();

    // Links a downloaded transaction with the first transaction of the list that it duplicates:
    // entered locally, unmatched, neither reconciled nor void, dated at most a day (86,400 s) away,
    // in the same direction, with the same amount in whole hundredths, and for debits the same
    // check number when both are checks (a check never matches a debit that is not one). Each
    // takes the other's uid as matchUid; nothing is saved. Answers whether it linked one.
    bool matchTransaction(TLETransaction* download);
    // Fills a downloaded transaction from the memorized transaction of the payee named like it:
    // the type (unless the directions differ, or exactly one of two debits is a check, which
    // leave the download as it is; two checks keep their own), then the splits, or without
    // splits the class and the category (a memorized transfer category makes it a transfer).
    // Nothing is saved.
    void checkMemorized(TLETransaction* download);
    // Completes the review of every downloaded transaction awaiting it (finishAccept), as one
    // piece of bulk work.
    void acceptAll();
    // Whether the bank transaction id is known here: never (every id answers NO).
    bool hasTransaction(const std::string& bankTransactionId) const;

protected:
    std::vector<std::string> keysAffectedBy(const std::string& key) const override;
    // A row read outside the identity map (the handheld's copy, in the version-18 layout) never
    // carries the two online-ending-balance columns: they read as 0 whatever the row holds.
    void resolveLinks(const FeSqliteStatement& statement, FeDetachedRecords* owner) override;

private:
    friend class FeEntity<TLEAccount>;
    TLEAccount() = default;

    // Raises the companion change flag of the key that changed.
    void didChangeKey(std::string_view key) override;

    // The register transactions of the cached list in identifier order; a list put back by a
    // rollback may hold them in another order.
    std::vector<TLETransaction*> registerTransactions();

    // The splits (of non-deleted transactions) and the non-deleted transactions that file under
    // the transfer category or a category below it, each with that category: what deleteAccount
    // makes forget them, and puts back when it fails.
    struct CategoryUsers {
        std::vector<std::pair<FeLink<TLESplit>, FeLink<TLECategory>>> splits;
        std::vector<std::pair<FeLink<TLETransaction>, FeLink<TLECategory>>> transactions;
    };
    static CategoryUsers categoryUsers(TLECategory& transfer);
    static void forgetCategories(const CategoryUsers& users);
    static void restoreCategories(const CategoryUsers& users);
    void deleteSchedules();

    std::optional<fe::Data> m_uid;
    std::optional<std::string> m_name;
    bool m_nameModified = false;
    int m_typeIndex = 0;
    bool m_typeIndexModified = false;
    std::optional<std::string> m_bank;
    bool m_bankModified = false;
    std::optional<std::string> m_number;
    bool m_numberModified = false;
    std::optional<std::string> m_specific;
    bool m_specificModified = false;
    double m_beginningBalance = 0.0;
    bool m_beginningBalanceModified = false;
    int m_iconIndex = 0;
    bool m_iconIndexModified = false;
    bool m_includeInMasterBalance = false;
    bool m_includeInMasterBalanceModified = false;
    bool m_online = false;
    bool m_onlineModified = false;
    double m_lastEndingBalance = 0.0;
    bool m_lastEndingBalanceModified = false;
    std::optional<fe::Date> m_lastStatementClosingDate;
    bool m_lastStatementClosingDateModified = false;
    double m_currentBeginningBalance = 0.0;
    bool m_currentBeginningBalanceModified = false;
    double m_currentEndingBalance = 0.0;
    bool m_currentEndingBalanceModified = false;
    double m_currentOnlineEndingBalance = 0.0;
    bool m_currentOnlineEndingBalanceModified = false;
    std::optional<fe::Date> m_currentStatementDate;
    bool m_currentStatementDateModified = false;
    std::optional<fe::Data> m_onlineLogin;
    bool m_onlineLoginModified = false;
    int m_fiUid = 0;
    bool m_fiUidModified = false;
    std::optional<std::string> m_bankId;
    bool m_bankIdModified = false;
    std::optional<std::string> m_dtEnd;
    bool m_dtEndModified = false;
    FeLink<TLECurrency> m_currency;
    bool m_currencyModified = false;
    FeLink<TLECategory> m_category;
    bool m_categoryModified = false;
    FeChildren m_transactions;
};
