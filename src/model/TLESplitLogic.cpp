/*
 * Supplies a split's display values and signed amounts, and keeps its transfer twin in step. The
 * twin is a transaction found through transferUid or held in m_transferWork, where changes to it
 * gather until a save. If the owning transaction is saving, the split's two save hooks leave that
 * work alone; otherwise the first lands it and the second clears it. The forget methods save the
 * split and purge saves the twin, while the other transfer methods leave saving to the caller.
 */
#include "TLESplit.h"

#include "FeDetachedRecords.h"
#include "FeException.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeUnicode.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLETransaction.h"

std::vector<TLESplit*> TLESplit::findAllByTransactionId(int64_t identifier, const std::shared_ptr<FeSqlite>& database,
                                                        FeDetachedRecords& owner)
{
    FE_ASSERT(database != nullptr, "default database not set");
    const FeEntityTable& table = entityTable();
    auto s = database->statement(table.findAllBySql("transaction"));
    s->reset();
    s->bindInt64(identifier, table.field("transaction").parameter);
    return s->mapResultsForSync<TLESplit>(owner);
}

// ---- Display and amounts

std::optional<std::string> TLESplit::payeeName() const
{
    TLETransaction* owner = transaction();
    return owner ? owner->payeeName() : std::nullopt;
}

std::shared_ptr<const TLImage> TLESplit::icon() const
{
    TLETransaction* owner = transaction();
    return owner ? owner->icon() : nullptr;
}

std::optional<std::string> TLESplit::categoryFullNameForDisplay() const
{
    TLECategory* c = category();
    return c ? std::optional<std::string>(c->fullName()) : std::nullopt;
}

std::optional<std::string> TLESplit::classNameForDisplay() const
{
    TLEClass* c = splitClass();
    return c ? c->name() : std::nullopt;
}

double TLESplit::realAmount() const
{
    TLETransaction* owner = transaction();
    // An amount of 25 reads -25 under a debit type and 25 otherwise; a stored -25 under a debit
    // type reads 25. Without a transaction the stored sign stays.
    return owner && owner->isDebitType() ? -m_amount : m_amount;
}

TLMoney TLESplit::realAmountAsMoney() const
{
    TLETransaction* owner = transaction();
    TLEAccount* account = owner ? owner->account() : nullptr;
    return TLMoney::moneyWithAmount(realAmount(), account ? account->currency() : nullptr);
}

void TLESplit::forgetCategory(TLECategory* category)
{
    // The null test matters: a null argument would otherwise equal the missing category of a plain
    // split and cause a needless save.
    if (category == nullptr || this->category() != category) return;
    setCategory(nullptr);
    // A transfer split without its transfer category is no transfer any more.
    detachTransfer();
    save();
}

void TLESplit::forgetSplitClass(TLEClass* splitClass)
{
    if (splitClass == nullptr || this->splitClass() != splitClass) return;
    setSplitClass(nullptr);
    save();
}

bool TLESplit::containsText(const std::string& text) const
{
    if (m_memo && fe::containsIgnoringCase(*m_memo, text)) return true;
    if (TLECategory* c = category(); c && c->containsText(text)) return true;
    if (TLEClass* c = splitClass(); c && c->containsText(text)) return true;
    return false;
}

fe::Dictionary TLESplit::dictionaryForEditing() const
{
    fe::Dictionary row;
    if (m_memo) row[TLSplitMemoKey] = *m_memo;
    row[TLSplitAmountKey] = m_amount;
    if (TLEClass* c = splitClass(); c && c->name()) row[TLSplitClassNameKey] = *c->name();
    if (TLECategory* c = category()) row[TLSplitCategoryNameKey] = c->fullName();
    return row;
}

// ---- Transfers

TLETransaction* TLESplit::transferTransaction()
{
    // The held twin is asked first, since a twin made by this edit may have no row yet for the
    // lookup by UID to find.
    if (TLETransaction* held = m_transferWork.heldTwin()) return held;
    if (!TLETransaction::isLinkUid(m_transferUid)) return nullptr;
    return TLETransaction::findFirstByUid(*m_transferUid);
}

void TLESplit::setTransferTransaction(TLETransaction* transaction)
{
    setTransferUid(transaction ? transaction->uid() : std::nullopt);
}

void TLESplit::setCategoryAndAdjustTransfer(TLECategory* category)
{
    // Choosing the same category again must return here, or the existing twin would be deleted and
    // replaced.
    if (category == this->category()) return;
    TLETransaction* owner = transaction();
    FE_ASSERT(owner != nullptr, "a split's transfer needs its transaction");
    // One sign of an old transfer is enough: a stored link, a twin held by this edit, or an
    // account category whose link is missing.
    if (TLETransaction::isLinkUid(m_transferUid) || m_transferWork.heldTwin() || (this->category() && this->category()->isAccountCategory())) {
        // The link is handed over before the next line clears it, because it tells which twin has
        // to go.
        owner->deleteTwinOnSave(m_transferWork, m_transferUid);
        setTransferTransaction(nullptr);
    }
    setCategory(category);
    // The template that a scheduled transaction creates has kind 1, so its splits keep a transfer
    // category without getting a twin.
    if (category && category->isAccountCategory() && owner->kind() == 0) {
        // A category of no account, or of the transaction's own, keeps the category without a twin.
        TLETransaction* twin = owner->createTransferTarget(category, m_splitIndex, true, splitClass(), m_amount);
        if (twin) {
            // Both steps are needed: the work holds the new twin for the save, and the UID is what
            // the split's own row stores.
            m_transferWork.hold(twin);
            setTransferTransaction(twin);
        }
    }
}

void TLESplit::updateTransferAmount()
{
    TLETransaction* twin = transferTransaction();
    if (!twin) return;
    TLETransaction* owner = transaction();
    // The stored amount is converted, not realAmount(), so the sign given by the owner's type does
    // not reach the twin. The result waits in the work.
    m_transferWork.setAmount(TLETransaction::convertAmount(m_amount, owner ? owner->account() : nullptr, twin->account()));
}

void TLESplit::updateTransfer(std::optional<std::string> payee, std::optional<fe::Date> date, int status)
{
    if (!transferTransaction()) return;
    m_transferWork.setPayeeDateAndStatus(std::move(payee), date, status);
}

void TLESplit::purge()
{
    // The split keeps its own link and category here; only the twin is changed and saved. Without
    // a twin nothing happens.
    TLETransaction* twin = transferTransaction();
    if (!twin) return;
    twin->setTransferTransaction(nullptr);
    twin->setSplitTransfer(false);
    twin->setSplitTransferIndex(-1);
    twin->save();
}

void TLESplit::detachTransfer()
{
    // Clearing the UID alone would not do, since transferTransaction() looks at the held twin
    // before the link.
    m_transferWork.drop();
    setTransferUid(std::nullopt);
}

bool TLESplit::ownerIsSaving() const
{
    TLETransaction* owner = transaction();
    return owner && owner->inSave();
}

void TLESplit::saveHasOneReferences()
{
    FeTableEntity::saveHasOneReferences();
    // During the owner's save the work is left alone here, so that the split does not land it on
    // its own in the middle of that save.
    if (!ownerIsSaving()) m_transferWork.land(m_transferUid);
}

void TLESplit::saveHasManyReferences()
{
    FeTableEntity::saveHasManyReferences();
    // Cleared in this later hook rather than right after landing, so a save that throws before
    // reaching it keeps the pending changes.
    if (!ownerIsSaving()) m_transferWork.clearChanges();
}
