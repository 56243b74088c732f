/*
 * Keeps the two sides of a transfer, twin transactions linked by UID, in step while one side is
 * edited, saved, discarded, deleted or purged. An edit does not write the twin's row at once: a
 * new twin or a changed type or amount waits in m_transferWork, while replaced twins and dropped
 * splits wait in m_twinsToDelete and m_splitsToDelete. A save lands this work in
 * saveHasOneReferences and clears it in saveHasManyReferences, and discard gives it up. With
 * m_splitTransfer set, a transaction is the twin of a single split.
 */
#include "TLETransaction.h"

#include <algorithm>

#include "FeException.h"
#include "FeIdentityMap.h"
#include "FeSqlite.h"
#include "FeWriteScope.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLECurrency.h"
#include "TLESplit.h"
#include "TLETransactionType.h"

namespace {

bool isTransferCategory(const TLECategory* category) { return category && category->isAccountCategory(); }

}  // namespace

// ---- Links

bool TLETransaction::isLinkUid(const std::optional<fe::Data>& uid)
{
    // One non-zero byte makes a link; missing, empty and all-zero data all mean no transfer.
    return uid && std::any_of(uid->begin(), uid->end(), [](uint8_t b) { return b != 0; });
}

TLETransaction* TLETransaction::transferTransaction()
{
    // A twin held by an unsaved edit comes before the link. Null can also mean that the UID leads
    // to no transaction any more.
    if (TLETransaction* held = m_transferWork.heldTwin()) return held;
    if (!isLinkUid(m_transferUid)) return nullptr;
    return findFirstByUid(*m_transferUid);
}

void TLETransaction::setTransferTransaction(TLETransaction* transaction)
{
    if (!transaction) {
        setTransferUid(std::nullopt);
        setCategory(nullptr);
        return;
    }
    // Only this side is written: the link, and as category the one that stands for the other
    // side's account. createTransferTarget therefore links a whole transfer once from each end.
    setTransferUid(transaction->uid());
    TLEAccount* account = transaction->account();
    setCategory(account ? account->category() : nullptr);
}

// Money that leaves one account enters the other, so a debit gets a Deposit twin and everything
// else a Withdrawal.
TLETransactionType* TLETransaction::twinType() const
{
    return isDebitType() ? TLETransactionType::deposit() : TLETransactionType::withdrawal();
}

double TLETransaction::convertAmount(double amount, const TLEAccount* from, const TLEAccount* to)
{
    TLECurrency* source = from ? from->currency() : nullptr;
    TLECurrency* target = to ? to->currency() : nullptr;
    // The same currency, or none on both sides, passes the amount through unrounded.
    if (source == target) return amount;
    // Between two currencies the twin holds whole hundredths: 100 at a rate of 3 is 33.33.
    return TLMoney::moneyWithAmount(amount, source)
        .convertToCurrency(target)
        .amount()
        .rounded(2, fe::Decimal::Rounding::HalfUp)
        .toDouble();
}

TLETransaction* TLETransaction::createTransferTarget(TLECategory* category, int splitIndex, bool splitTransfer,
                                                     TLEClass* transactionClass, double amount)
{
    TLEAccount* target = category ? category->accountForCategory() : nullptr;
    // The account's own transfer category makes no twin, as a category of no account.
    if (!target || target == account()) {
        // For a split transfer the link belongs to the split, so this transaction's own link and
        // category are left alone.
        if (!splitTransfer) setTransferTransaction(nullptr);
        return nullptr;
    }
    TLETransaction* twin = target->createTransaction();
    if (!splitTransfer) setTransferTransaction(twin);
    twin->setType(twinType());
    twin->setAmount(convertAmount(amount, account(), target));
    twin->setPayeeName(payeeName());
    twin->setDate(date());
    twin->setSplitTransfer(splitTransfer);
    // Even a split's twin points back at the whole transaction; its split transfer index then
    // tells which slot it belongs to.
    twin->setTransferTransaction(this);
    twin->setTransactionClass(transactionClass);
    twin->setSplitTransferIndex(splitIndex);
    return twin;
}

TLETransaction* TLETransaction::transferTransactionFor(TLETransaction* transaction)
{
    return transferTransactionFor(transaction, transaction->category(), 0, false);
}

TLETransaction* TLETransaction::transferTransactionFor(TLETransaction* transaction, TLECategory* category, int splitIndex,
                                                       bool splitTransfer)
{
    FE_ASSERT(transaction != nullptr, "transaction != nil");
    TLETransaction* twin = transaction->createTransferTarget(category, splitIndex, splitTransfer, transaction->transactionClass(),
                                                             transaction->amount());
    // Only a whole transfer's twin is held here. A split's twin is returned unheld, and the caller
    // has to take care of it.
    if (twin && !splitTransfer) transaction->m_transferWork.hold(twin);
    return twin;
}

// ---- The four whole-transfer operations

bool TLETransaction::setCategoryAndAdjustTransfer(TLECategory* category)
{
    // A split's twin is governed by the split, so it refuses edits from its own side; false tells
    // the caller so. The next two methods begin with the same test.
    if (m_splitTransfer) return false;
    if (category == this->category()) return true;
    if (hasSplits()) deleteAllSplits();
    if (isTransferCategory(this->category()) || isLinkUid(m_transferUid) || m_transferWork.heldTwin()) {
        // This has to come before the link is cleared, because the UID to queue is read from
        // m_transferUid itself.
        deleteTwinOnSave(m_transferWork, m_transferUid);
        setTransferTransaction(nullptr);
    }
    setCategory(category);
    if (isTransferCategory(category) && m_kind == 0) {
        TLETransaction* twin = createTransferTarget(category, 0, false, transactionClass(), amount());
        if (twin) m_transferWork.hold(twin);
        // With no twin, as for the account's own transfer category, this leaves the category null
        // again, so in kind 0 a transfer category does not stay without its twin.
        setTransferTransaction(twin);
    }
    return true;
}

bool TLETransaction::setTypeAndAdjustTransfer(TLETransactionType* type)
{
    if (m_splitTransfer) return false;
    setType(type);
    TLETransactionType* opposite = nullptr;
    // Looked up on first need and after setType, so it is the opposite of the new direction: a
    // change to a deposit makes the twins withdrawals. Without a transfer the lookup, which
    // asserts that the built-in type exists, is never made.
    auto oppositeType = [&]() {
        if (!opposite) opposite = twinType();
        return opposite;
    };
    if (transferTransaction()) m_transferWork.setType(oppositeType());
    for (TLESplit* split : splits())
        if (split->transferTransaction()) split->m_transferWork.setType(oppositeType());
    return true;
}

bool TLETransaction::updateTransferAmount()
{
    if (m_splitTransfer) return false;
    // The new amount is only queued, converted to the currency of the twin's account; the twin's
    // own field stays as it is until the save.
    if (TLETransaction* twin = transferTransaction()) m_transferWork.setAmount(convertAmount(m_amount, account(), twin->account()));
    return true;
}

// ---- Held work

void TLETransaction::discardNew(TLETransaction* transaction)
{
    FE_ASSERT(transaction->newRecord(), "only a never-saved transaction can be discarded");
    // Ownership moves from the new-record set to this local, so the transaction is destroyed on
    // return and no pointer to it may be used afterwards.
    std::unique_ptr<FeBase> owned = newObjects().take(transaction);
    FE_ASSERT(owned != nullptr, "a never-saved transaction belongs to the new-record set");
}

void TLETransaction::deleteTwinOnSave(TLTransferWork& work, const std::optional<fe::Data>& uid)
{
    // Asked before drop, which lets the held twin go. A held twin needs no queued deletion; a
    // stored one is queued by its UID.
    const bool held = work.heldTwin() != nullptr;
    work.drop();
    if (!held && isLinkUid(uid)) m_twinsToDelete.push_back(*uid);
}

void TLETransaction::dropSplit(TLESplit* split)
{
    // The twin is dealt with first, while the split still exists to give its work and its UID.
    deleteTwinOnSave(split->m_transferWork, split->transferUid());
    // A never-saved split has no row to delete, so it is destroyed here and the caller's pointer
    // dies with it. A stored split lives on in m_splitsToDelete, from where discard can put it
    // back.
    if (split->newRecord()) {
        removeSplit(split);
        std::unique_ptr<FeBase> owned = TLESplit::newObjects().take(split);
        FE_ASSERT(owned != nullptr, "a never-saved split belongs to the new-record set");
        return;
    }
    // The split keeps its link until its deletion lands; only the list lets it go now.
    removingSplit(split);
    m_splitsToDelete.emplace_back(split);
}

void TLETransaction::detachTransfer()
{
    // Lets go of this side only: the other transaction is not touched and the category stays.
    m_transferWork.drop();
    setTransferUid(std::nullopt);
    if (m_splitTransfer) {
        setSplitTransfer(false);
        // -1 lies outside the slots 0 to 9, so it matches no split.
        setSplitTransferIndex(-1);
    }
}

void TLETransaction::landTransferWork()
{
    // A twin still linked (the edit that meant to delete it was re-read away) stays.
    std::vector<fe::Data> linked;
    if (isLinkUid(m_transferUid)) linked.push_back(*m_transferUid);
    std::vector<TLESplit*> live;
    // A list not loaded is left so; a save does not read splits just to look for work.
    if (m_splits.isLoaded()) live = splits();
    for (TLESplit* split : live)
        if (isLinkUid(split->transferUid())) linked.push_back(*split->transferUid());
    for (const fe::Data& uid : m_twinsToDelete) {
        // If an edit queued twin A and the link points at A again by now, A is kept.
        if (std::find(linked.begin(), linked.end(), uid) != linked.end()) continue;
        if (TLETransaction* twin = findFirstByUid(uid)) twin->deleteRecord();
    }
    // The split may be gone or deleted by another way since it was queued, so both are checked.
    for (const FeLink<TLESplit>& link : m_splitsToDelete)
        if (TLESplit* split = link.get(); split && !split->isDeleted()) split->deleteRecord();
    m_transferWork.land(m_transferUid);
    for (TLESplit* split : live) split->m_transferWork.land(split->transferUid());
}

void TLETransaction::clearTransferWork()
{
    m_transferWork.clearChanges();
    if (m_splits.isLoaded())
        for (TLESplit* split : splits()) split->m_transferWork.clearChanges();
    // Emptied here and not in landTransferWork, so that a save that throws in between still has
    // its list of deletions.
    m_twinsToDelete.clear();
    m_splitsToDelete.clear();
}

void TLETransaction::saveHasOneReferences()
{
    FeTableEntity::saveHasOneReferences();
    // Noted for saveHasManyReferences, which joins the account's list at the first save only.
    m_firstSave = newRecord();
    landTransferWork();
}

void TLETransaction::saveHasManyReferences()
{
    if (m_firstSave) {
        m_firstSave = false;
        TLEAccount* owner = account();
        // A list not loaded yet finds the row when it loads.
        if (m_joinAccountAtFirstSave && owner && owner->childrenLoaded("transactions")) {
            owner->addingTransaction(this);
            // Tells insertRolledBack that the join was made here and has to be taken back.
            m_joinedAccountAtSave = true;
        }
    }
    FeTableEntity::saveHasManyReferences();
    clearTransferWork();
}

void TLETransaction::insertRolledBack() noexcept
{
    m_firstSave = false;
    if (!m_joinedAccountAtSave) return;
    // Unsaved again: out of the list until a save lands it.
    m_joinedAccountAtSave = false;
    if (TLEAccount* owner = account()) owner->removingTransaction(this);
}

// Without this mark, a transaction created straight into an account would be missing from a list
// that was loaded before its first save.
void TLETransaction::postCreate(const fe::Dictionary&) { m_joinAccountAtFirstSave = true; }

void TLETransaction::didChangeKey(std::string_view key)
{
    // The account's setter moves the transaction between the lists itself.
    if (key == "account") m_joinAccountAtFirstSave = false;
    // What the balance order is made of; setters, a re-read row and a rollback all come here.
    if (key == "date" || key == "specific" || key == "type" || key == "uid") m_balanceOrderKey.reset();
}

void TLETransaction::deleteHasManyReferences()
{
    // The twins an edit made are for a transaction that now goes; they never land.
    m_transferWork.drop();
    for (TLESplit* split : splits()) split->m_transferWork.drop();
    FeTableEntity::deleteHasManyReferences();
    // Dropped splits have already left the list, so they are reached through their links.
    for (const FeLink<TLESplit>& link : m_splitsToDelete)
        if (TLESplit* split = link.get(); split && !split->isDeleted()) split->deleteRecord();
    m_splitsToDelete.clear();
}

void TLETransaction::discard()
{
    m_transferWork.drop();
    m_twinsToDelete.clear();
    for (const FeLink<TLESplit>& link : m_splitsToDelete)
        if (TLESplit* split = link.get(); split && !split->isDeleted()) addingSplit(split);
    m_splitsToDelete.clear();
    for (TLESplit* split : splits()) {
        split->m_transferWork.drop();
        if (split->newRecord()) {
            removingSplit(split);
            // The returned owner is not kept, so the split is destroyed in this statement.
            TLESplit::newObjects().take(split);
        }
    }
    // This destroys the object itself, so nothing may follow it, and callers must return without
    // touching a member.
    if (newRecord()) discardNew(this);
}

// ---- Deleting and purging

bool TLETransaction::deleteWithTransfer()
{
    if (m_splitTransfer) return false;
    if (newRecord()) {
        discard();
        return true;
    }
    FeWriteScope scope(requireDefaultDatabase());
    // The twins the file still has: those an edit meant to delete, and the live ones.
    std::vector<fe::Data> twins = m_twinsToDelete;
    m_twinsToDelete.clear();
    // With the held twins gone, transferTransaction below goes by the stored UIDs alone.
    m_transferWork.drop();
    for (TLESplit* split : splits()) split->m_transferWork.drop();
    for (const fe::Data& uid : twins)
        if (TLETransaction* twin = findFirstByUid(uid)) twin->deleteRecord();
    // The twin is deleted while the link still leads to it; the next line clears the link.
    if (TLETransaction* twin = transferTransaction()) twin->deleteRecord();
    setTransferTransaction(nullptr);
    for (const FeLink<TLESplit>& link : m_splitsToDelete) {
        TLESplit* split = link.get();
        if (!split || split->isDeleted()) continue;
        if (TLETransaction* twin = split->transferTransaction()) twin->deleteRecord();
        split->deleteRecord();
    }
    m_splitsToDelete.clear();
    for (TLESplit* split : splits()) {
        if (TLETransaction* twin = split->transferTransaction()) twin->deleteRecord();
        split->setTransferTransaction(nullptr);
        split->deleteRecord();
    }
    deleteRecord();
    // Reached only when every deletion went through; an exception leaves the scope unreleased.
    scope.release();
    return true;
}

void TLETransaction::purge()
{
    if (newRecord()) {
        discard();
        return;
    }
    FeWriteScope scope(requireDefaultDatabase());
    // The edit lands first: what is purged is the transaction as it stands.
    save();
    if (!isVoid()) {
        if (TLEAccount* owner = account()) {
            // Carried exactly: the beginning balance and the register then sum to the same figure.
            const fe::Decimal balance = fe::Decimal::fromDouble(owner->beginningBalance()) + fe::Decimal::fromDouble(realAmount());
            // The beginning balance takes over the purged amount: 100.10 and a real amount of
            // -20.05 give 80.05. A void transaction adds nothing.
            owner->setBeginningBalance(balance.toDouble());
            owner->save();
        }
    }
    // Only this side is purged. The twin stays in its account, without link and category. For a
    // split's twin, the other side is the transaction that owns the split.
    if (TLETransaction* twin = transferTransaction()) {
        if (m_splitTransfer) {
            // The owner keeps its other splits' links: only the split of this twin lets go.
            for (TLESplit* split : twin->splits()) {
                if (split->transferUid() != m_uid) continue;
                split->setTransferTransaction(nullptr);
                split->setCategory(nullptr);
                split->save();
            }
        } else {
            twin->setTransferTransaction(nullptr);
            twin->save();
        }
    }
    for (TLESplit* split : splits()) split->purge();
    deleteRecord();
    scope.release();
}
