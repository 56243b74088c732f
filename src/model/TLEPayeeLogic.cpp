#include "TLEPayee.h"

#include "FeException.h"
#include "FeWriteScope.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLETransactionType.h"

namespace {

// Equal as the name finder's LIKE compares them: ASCII letters ignoring case, every other byte
// exactly.
bool sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

TLEPayee* TLEPayee::findOrCreateByName(const std::string& name, bool save)
{
    if (name.empty()) return nullptr;
    if (TLEPayee* found = findFirstByName(name)) return found;
    TLEPayee* made = create({{"name", name}});
    if (save) made->save();
    return made;
}

TLEPayee* TLEPayee::createUntitledPayee() { return create({{"name", "new payee"}}); }

void TLEPayee::postCreate(const fe::Dictionary&)
{
    if (m_memorizedTransaction) return;
    TLETransaction* memorized = TLETransaction::create();
    memorized->setKind(2);
    setMemorizedTransaction(memorized);
}

void TLEPayee::memorize(TLETransaction* transaction)
{
    FE_ASSERT(transaction != nullptr &&
                  sameName(transaction->payeeName().value_or(std::string()), m_name.value_or(std::string())),
              "don't memorize another payee's transaction");
    fe::Dictionary values{{"amount", transaction->amount()}};
    if (transaction->memo()) values["memo"] = *transaction->memo();
    FeLinkValues links;
    if (TLEClass* transactionClass = transaction->transactionClass()) links["transactionClass"] = transactionClass;
    if (TLECategory* category = transaction->category()) links["category"] = category;
    if (TLETransactionType* type = transaction->type()) links["type"] = type;

    TLETransaction* old = memorizedTransaction();
    const bool wasModified = m_modified;
    TLETransaction* copy = nullptr;
    try {
        FeWriteScope scope(requireDefaultDatabase());
        copy = TLETransaction::create(values, links);
        // Kind 2 first: the copy's splits then take their categories plainly, without twins.
        copy->setKind(2);
        copy->copySplits(transaction->splits());
        if (old && !old->newRecord()) {
            if (!old->isDeleted()) old->deleteRecord();
            // Every split row goes with it, loaded or not: the copy may be given the old row's
            // identifier, and would otherwise inherit the rows that still point at it.
            old->remove();
        }
        setMemorizedTransaction(copy);
        save();
        scope.release();
    } catch (...) {
        // The rollback has put the rows and the values back; the link and the copy are ours.
        if (memorizedTransaction() != old) {
            setMemorizedTransaction(old);
            setModified(wasModified);
        }
        if (copy && copy->newRecord()) copy->discard();
        throw;
    }
    // The copy a new payee was made with never reached the file: nothing else refers to it.
    if (old && old->newRecord()) old->discard();
}

TLECategory* TLEPayee::category() const
{
    TLETransaction* memorized = memorizedTransaction();
    return memorized ? memorized->category() : nullptr;
}

TLEClass* TLEPayee::payeeClass() const
{
    TLETransaction* memorized = memorizedTransaction();
    return memorized ? memorized->transactionClass() : nullptr;
}

TLETransactionType* TLEPayee::type() const
{
    TLETransaction* memorized = memorizedTransaction();
    return memorized ? memorized->type() : nullptr;
}

std::optional<std::string> TLEPayee::memo() const
{
    TLETransaction* memorized = memorizedTransaction();
    return memorized ? memorized->memo() : std::nullopt;
}

std::vector<TLESplit*> TLEPayee::splits() const
{
    TLETransaction* memorized = memorizedTransaction();
    return memorized ? memorized->splits() : std::vector<TLESplit*>();
}

double TLEPayee::amount() const
{
    TLETransaction* memorized = memorizedTransaction();
    return memorized ? memorized->amount() : 0.0;
}
