#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"
#include "TLBalanceOrderKey.h"
#include "TLTransactionDate.h"
#include "TLMoney.h"
#include "TLTransferWork.h"

class TLAccountAndFilter;
class TLEAccount;
class TLECategory;
class TLEClass;
class TLECurrency;
class TLESplit;
class TLETransactionType;
class TLImage;
class TLMoneyFormatter;
class TWDateRange;

// A transaction of an account's register (kind 0), a schedule's template (1) or a payee's
// memorized transaction (2). Stored in table transactions. Its class, category, original currency
// and type are saved before it; it belongs to its account and caches its splits.
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLETransaction : public FeEntity<TLETransaction> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLETransaction*> transactions() { return findAll(); }
    static std::vector<TLETransaction*> transactionsWithDeleted() { return findAllWithDeleted(); }
    static std::vector<TLETransaction*> findAllByUid(const fe::Data& value) { return findAllBy("uid", value); }
    static std::vector<TLETransaction*> findAllWithDeletedByUid(const fe::Data& value) { return findAllWithDeletedBy("uid", value); }
    static TLETransaction* findFirstByUid(const fe::Data& value) { return findFirstBy("uid", value); }
    static std::vector<TLETransaction*> findAllByAccountId(int64_t identifier) { return findAllBy("account", identifier); }
    static std::vector<TLETransaction*> findAllWithDeletedByAccountId(int64_t identifier) { return findAllWithDeletedBy("account", identifier); }
    static TLETransaction* findFirstByAccountId(int64_t identifier) { return findFirstBy("account", identifier); }

    const std::optional<fe::Data>& uid() const { return m_uid; }
    void setUid(std::optional<fe::Data> uid) { changeField(m_uid, std::move(uid), "uid"); }
    // The record's number on the handheld; stored and merged only.
    int palmRecordId() const { return m_palmRecordId; }
    void setPalmRecordId(int palmRecordId) { changeField(m_palmRecordId, palmRecordId, "palmRecordId"); }
    double amount() const { return m_amount; }
    void setAmount(double amount) { changeField(m_amount, amount, "amount"); }
    const std::optional<std::string>& memo() const { return m_memo; }
    void setMemo(std::optional<std::string> memo) { changeField(m_memo, std::move(memo), "memo"); }
    const std::optional<std::string>& payeeName() const { return m_payeeName; }
    void setPayeeName(std::optional<std::string> payeeName) { changeField(m_payeeName, std::move(payeeName), "payeeName"); }
    const std::optional<fe::Date>& date() const { return m_date; }
    void setDate(std::optional<fe::Date> date) { changeField(m_date, std::move(date), "date"); }
    // The check number as decimal text.
    const std::optional<std::string>& specific() const { return m_specific; }
    void setSpecific(std::optional<std::string> specific) { changeField(m_specific, std::move(specific), "specific"); }
    bool pendingReconcile() const { return m_pendingReconcile; }
    void setPendingReconcile(bool pendingReconcile) { changeField(m_pendingReconcile, pendingReconcile, "pendingReconcile"); }
    int status() const { return m_status; }
    void setStatus(int status) { changeField(m_status, status, "status"); }
    // The amount as typed, in originalCurrency.
    double baseAmount() const { return m_baseAmount; }
    void setBaseAmount(double baseAmount) { changeField(m_baseAmount, baseAmount, "baseAmount"); }
    int accepted() const { return m_accepted; }
    void setAccepted(int accepted) { changeField(m_accepted, accepted, "accepted"); }
    // 0 register, 1 template of a schedule, 2 memorized.
    int kind() const { return m_kind; }
    void setKind(int kind) { changeField(m_kind, kind, "kind"); }
    bool splitTransfer() const { return m_splitTransfer; }
    void setSplitTransfer(bool splitTransfer) { changeField(m_splitTransfer, splitTransfer, "splitTransfer"); }
    int splitTransferIndex() const { return m_splitTransferIndex; }
    void setSplitTransferIndex(int splitTransferIndex) { changeField(m_splitTransferIndex, splitTransferIndex, "splitTransferIndex"); }
    const std::optional<fe::Data>& transferUid() const { return m_transferUid; }
    void setTransferUid(std::optional<fe::Data> transferUid) { changeField(m_transferUid, std::move(transferUid), "transferUid"); }
    // The bank's id of a downloaded transaction.
    const std::optional<std::string>& fitId() const { return m_fitId; }
    void setFitId(std::optional<std::string> fitId) { changeField(m_fitId, std::move(fitId), "fitId"); }
    const std::optional<fe::Data>& payeeLookupItemUid() const { return m_payeeLookupItemUid; }
    void setPayeeLookupItemUid(std::optional<fe::Data> payeeLookupItemUid) { changeField(m_payeeLookupItemUid, std::move(payeeLookupItemUid), "payeeLookupItemUid"); }
    const std::optional<fe::Data>& matchUid() const { return m_matchUid; }
    void setMatchUid(std::optional<fe::Data> matchUid) { changeField(m_matchUid, std::move(matchUid), "matchUid"); }
    TLEClass* transactionClass() const { return m_transactionClass.get(); }
    void setTransactionClass(TLEClass* transactionClass);
    TLECategory* category() const { return m_category.get(); }
    void setCategory(TLECategory* category);
    TLECurrency* originalCurrency() const { return m_originalCurrency.get(); }
    void setOriginalCurrency(TLECurrency* originalCurrency);
    TLETransactionType* type() const { return m_type.get(); }
    void setType(TLETransactionType* type);
    // The account, which caches its transactions.
    TLEAccount* account() const { return m_account.get(); }
    void setAccount(TLEAccount* account);

    // The cached non-deleted splits (loaded on first use, identifier order); the fresh list of all.
    std::vector<TLESplit*> splits();
    std::vector<TLESplit*> splitsWithDeleted();
    // Loads the cached splits of every transaction given that has not loaded them, in a few queries
    // (what a search over many transactions reads).
    static void loadSplitsOf(const std::vector<TLETransaction*>& transactions);
    // Set or clear the child's transaction link (which moves it between the cached lists).
    void addSplit(TLESplit* split);
    void removeSplit(TLESplit* split);
    // The list side of that change: append when absent (loading the list) / take out of a loaded list.
    void addingSplit(TLESplit* split);
    void removingSplit(TLESplit* split);

    // The entity's rules follow here, defined in TLETransactionLogic.cpp (amounts, status, display,
    // order, search), TLETransactionTransfers.cpp (transfers, purging, deleting) and
    // TLETransactionSplits.cpp (split editing).
    //
    // Transfers. A transfer is two register transactions in two accounts, each categorised with the
    // other account's transfer category and pointing at the other by UID; a split can be a transfer
    // too, its twin pointing back at the split's transaction (splitTransfer YES, splitTransferIndex
    // the split's slot). An all-zero UID is no link. Only register transactions (kind 0) get twins.
    // The twin writes of an edit (making, changing or deleting twins, also those of the splits)
    // wait for the transaction's save and land in it, twins first, all in one SQL transaction (see
    // TLTransferWork); a new transaction joins its account's list at that first save.

    // A new unsaved register transaction of the account: dated now, in the account's currency,
    // with the account's default type (each when the account has it). The account is set at once;
    // the transaction joins the account's list of transactions at its first save, before "created".
    static TLETransaction* createTransaction(TLEAccount* account);
    // The same from initial values (which name no account; "checkNumber" and "currency" are no keys).
    static TLETransaction* createTransaction(TLEAccount* account, const fe::Dictionary& values,
                                             const FeLinkValues& links = {});
    // Drops the edit's held twin work and the splits never saved, and puts back the splits whose
    // deletion waited for the save. A never-saved transaction is dropped too and must not be used
    // afterwards. A saved transaction's own unsaved values stay as they are.
    void discard();

    // True when the UID names a record: present and not all zero.
    static bool isLinkUid(const std::optional<fe::Data>& uid);

    // The non-deleted transactions of every account and kind dated within the range (both ends
    // included), in identifier order.
    static std::vector<TLETransaction*> transactionsInDateRange(const TWDateRange& range);
    // The key of the register's per-transaction balances.
    int64_t identifierAsNumber() const { return identifier(); }

    // The type's flags (NO without a type).
    bool isDebitType() const;
    bool isCheckType() const;
    // The signed amount: negative for a debit type.
    double realAmount() const;
    // realAmount in the account's currency.
    TLMoney realAmountAsMoney() const;

    // The integer value of `specific` (0 when empty or not a number). Only for check types: any
    // other raises fe::InternalInconsistency "check number only valid for checking transactions".
    int checkNumber() const;
    // `specific` := the number in decimal / the empty text; observers of "checkNumber" are told.
    void setCheckNumber(int number);
    void forgetCheckNumber();

    // Status 1 only / 2 / 3; accepted 1.
    bool isCleared() const { return status() == 1; }
    bool isReconciled() const { return status() == 2; }
    bool isVoid() const { return status() == 3; }
    bool wasDownloaded() const { return accepted() == 1; }
    // pendingReconcile := NO, status := 2; not saved.
    void setReconciled();
    // When pendingReconcile is set: setReconciled and save; otherwise nothing.
    void clearPendingReconcile();
    void setPendingReconcileAndSave(bool pending);
    // accepted := 2 and save.
    void accept();
    // Completes the review of a downloaded transaction (accepted 1): without a match it is taken as
    // new; with one, the match takes the downloaded amount, status, bank id, date (and type when
    // the directions differ, memo when it has none), and the download is deleted with its twins,
    // all in one SQL transaction. A match that is a split twin keeps its amount and type (only its
    // owner changes them); a whole transfer's twin follows the match. Answers whether it acted:
    // NO for any other accepted state and for a match that cannot be found.
    bool finishAccept();
    // "date  type  payee  amount" for the list of match candidates.
    std::string textForMatching(const TLMoneyFormatter& formatter) const;

    // "" without a type; the check number for a check type; else the type's name.
    std::string typeAsString() const;
    // `specific` as stored for a check type, else the type's name ("" for none).
    std::string typeNameOrCheckNumber() const;
    // None with splits, else the class's name.
    std::optional<std::string> classNameForDisplay();
    // The looked-up "-SPLIT-" with splits; "DELETED" once deleted; the twin account's category
    // without a category of its own; else the category's full name.
    std::optional<std::string> categoryFullNameForDisplay();
    // None with more than one split; the twin account's icon; else the category's.
    std::shared_ptr<const TLImage> icon();

    // Payee or memo contain the text ignoring case, or the category, class or a split does.
    bool containsText(const std::string& text);
    // Dates only (none first).
    int compareByDate(const TLETransaction& other) const;
    // The running balance's order (TLBalanceOrderKey).
    int compareForBalanceOrder(const TLETransaction& other) const;
    // Made on first use and kept until the date, the check number text, the type or the uid
    // changes (a renamed type is not noticed until then).
    const TLBalanceOrderKey& balanceOrderKey() const;
    // A register transaction (kind 0) of that account.
    bool isInAccount(const TLEAccount* account) const;
    // The include test of a register's rows: a register transaction (kind 0) that the filter
    // matches (TLAccountAndFilter.cpp). Not const: the search may load the splits.
    bool matchesAccountAndFilter(const TLAccountAndFilter& filter);
    // This transaction as a sort key in balance order (TLTransactionDate.cpp).
    TLTransactionDate transactionDate();

    // Sent when a category, class or type is deleted: the transaction and its splits drop it where
    // they use it and are saved. A transfer that loses its transfer category this way (its other
    // account is being deleted) is detached as a purge detaches it.
    void forgetCategory(TLECategory* category);
    void forgetTransactionClass(TLEClass* transactionClass);
    // A transaction of that type becomes a built-in Withdrawal (a debit type) or Deposit; saved.
    void forgetTransactionType(TLETransactionType* type);

    // Clears the link (a split twin also loses its marks: splitTransfer NO, index -1) and drops the
    // edit's twin work, as a purge of the other side does; the category stays. Not saved.
    void detachTransfer();

    // The twin: a new one held by this edit, or the live transaction of transferUid (for a split
    // twin, the transaction that owns the split); none otherwise.
    TLETransaction* transferTransaction();
    // One side of a link: transferUid := the given transaction's UID, category := the transfer
    // category of its account; both none with none. Not saved.
    void setTransferTransaction(TLETransaction* transaction);
    // A new unsaved twin in the account that `category` names, for this transaction (whole) or one
    // of its splits: the opposite built-in type, the amount converted into that account's currency
    // (rounded half-up to hundredths between two currencies), this payee and date, this account's
    // transfer category, linked back to this transaction. A whole twin also becomes this
    // transaction's link. None (and for a whole twin no category and no link here) when the
    // category names no account or this transaction's own. The target account must be saved.
    TLETransaction* createTransferTarget(TLECategory* category, int splitIndex, bool splitTransfer,
                                         TLEClass* transactionClass, double amount);
    // The twin of a whole transfer with the transaction's own category; held by the transaction,
    // whose save lands it (saving the twin first is harmless).
    static TLETransaction* transferTransactionFor(TLETransaction* transaction);
    static TLETransaction* transferTransactionFor(TLETransaction* transaction, TLECategory* category, int splitIndex,
                                                  bool splitTransfer);

    // The four whole-transfer operations. Each refuses a split twin (answers NO, changes nothing)
    // and otherwise answers YES. The twin writes wait for this transaction's save.
    // Sets the category: the splits go (with their twins), the old twin goes, a transfer category
    // of another account makes a new twin. Templates and memorized transactions get no twin.
    bool setCategoryAndAdjustTransfer(TLECategory* category);
    // Sets the type; the whole twin and the split twins take the opposite built-in type.
    bool setTypeAndAdjustTransfer(TLETransactionType* type);
    // The whole twin takes this amount converted into its account's currency.
    bool updateTransferAmount();
    // Deletes this transaction, its twin, its splits and their twins in one SQL transaction. A
    // never-saved transaction is only discarded.
    bool deleteWithTransfer();
    // Saves the transaction; its twin writes land first.
    void saveTransaction() { save(); }
    // Soft-deletes this transaction and its splits; twins are left alone.
    void deleteTransaction() { deleteRecord(); }
    // In one SQL transaction: lands the pending edit, carries realAmount into the account's
    // beginning balance (exactly, unless void), detaches the twins (a split twin's owning split
    // loses its link and category) and soft-deletes the transaction. A never-saved transaction is
    // only discarded.
    void purge();

    // Split editing. Slots are 0 to 9; the split sheet exchanges the ten slots as editing rows
    // (TLSplitAmountKey ...). A split that goes takes its twin; a saved split's deletion waits for
    // the transaction's save, one never saved is dropped at once. Nothing here saves.
    bool hasSplits();
    // The splits by slot.
    std::vector<TLESplit*> sortedSplits();
    // The split of the slot; with `create` a new unsaved one when the slot is empty.
    TLESplit* splitAtIndex(int index, bool create = false);
    // Writes a slot: clears the transaction's own category (its twin goes), then sets the split's
    // class, memo, amount (its twin follows) and category (a register transaction's split gets a
    // twin for a transfer category). A slot outside 0-9 raises fe::InternalInconsistency.
    void updateSplitAtIndex(int index, TLECategory* category, TLEClass* splitClass, std::optional<std::string> memo,
                            double amount);
    void deleteSplitAtIndex(int index);
    void deleteAllSplits();
    // Replaces the splits by copies of the given ones (their slots, categories, classes, memos,
    // amounts).
    void copySplits(const std::vector<TLESplit*>& splits);
    // Every split of amount exactly 0 goes, from the last to the first.
    void removeEmptySplits();
    // The ten editing rows: each slot's row (empty for an empty slot); without splits the given
    // row, then nine empty ones.
    std::vector<fe::Dictionary> listOfDictionariesForEditingSplits(const fe::Dictionary& initialRow);
    // Applies every row to its slot, empty rows too (they leave splits of amount 0); classes and
    // categories are found or created by name.
    void updateSplitsFromList(const std::vector<fe::Dictionary>& rows);

protected:
    // Twins land before the row; a first save joins the account's list after it; the work is
    // cleared once the splits are saved too.
    void saveHasOneReferences() override;
    void saveHasManyReferences() override;
    // A deletion drops the held twins and deletes the splits whose deletion waited.
    void deleteHasManyReferences() override;
    void insertRolledBack() noexcept override;
    // A created transaction joins its account's list at its first save, unless its account was set
    // through the setter (which joins at once).
    void postCreate(const fe::Dictionary& initialValues) override;
    void didChangeKey(std::string_view key) override;

private:
    friend class FeEntity<TLETransaction>;
    friend class TLESplit;
    friend class TLTransferWork;
    TLETransaction() = default;

    // Removes a never-saved transaction from the new-record set, destroying it.
    static void discardNew(TLETransaction* transaction);
    // Notes the twin of a link for deletion at the next save (a held new one is discarded now).
    void deleteTwinOnSave(TLTransferWork& work, const std::optional<fe::Data>& uid);
    // Takes a split out of the list with its twin: dropped when never saved, else deleted at save.
    void dropSplit(TLESplit* split);
    // The opposite built-in type of this transaction's direction.
    TLETransactionType* twinType() const;
    // The amount in `to`'s currency as a twin there holds it.
    static double convertAmount(double amount, const TLEAccount* from, const TLEAccount* to);
    void landTransferWork();
    void clearTransferWork();

    std::optional<fe::Data> m_uid;
    int m_palmRecordId = 0;
    double m_amount = 0.0;
    std::optional<std::string> m_memo;
    std::optional<std::string> m_payeeName;
    std::optional<fe::Date> m_date;
    std::optional<std::string> m_specific;
    bool m_pendingReconcile = false;
    int m_status = 0;
    double m_baseAmount = 0.0;
    int m_accepted = 0;
    int m_kind = 0;
    bool m_splitTransfer = false;
    int m_splitTransferIndex = 0;
    std::optional<fe::Data> m_transferUid;
    std::optional<std::string> m_fitId;
    std::optional<fe::Data> m_payeeLookupItemUid;
    std::optional<fe::Data> m_matchUid;
    FeLink<TLEClass> m_transactionClass;
    FeLink<TLECategory> m_category;
    FeLink<TLECurrency> m_originalCurrency;
    FeLink<TLETransactionType> m_type;
    FeLink<TLEAccount> m_account;
    FeChildren m_splits;

    mutable std::optional<TLBalanceOrderKey> m_balanceOrderKey;
    TLTransferWork m_transferWork;
    // Twins (by UID) and saved splits whose deletion waits for the next save.
    std::vector<fe::Data> m_twinsToDelete;
    std::vector<FeLink<TLESplit>> m_splitsToDelete;
    bool m_firstSave = false;
    bool m_joinAccountAtFirstSave = false;
    // The first save put the transaction in its account's list (a rollback of it takes it out).
    bool m_joinedAccountAtSave = false;
};
