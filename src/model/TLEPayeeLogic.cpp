#include "TLEPayee.h"

#include "TLETransaction.h"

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
