/*
 * Carries a transfer edit to its twin along one of two paths. While an unsaved held twin exists,
 * the setters write straight to it; otherwise they record due values, which land applies to the
 * saved twin. Each setter replaces its earlier due value, so only the last one lands.
 */
#include "TLTransferWork.h"

#include "TLETransaction.h"
#include "TLETransactionType.h"

TLETransaction* TLTransferWork::heldTwin() const
{
    TLETransaction* twin = m_held.get();
    // Once saved, the twin no longer counts as held, and later changes take the due-value path.
    return twin && twin->newRecord() ? twin : nullptr;
}

void TLTransferWork::hold(TLETransaction* twin)
{
    // Discards the earlier twin, so the twin already held must not be passed in again.
    drop();
    m_held = twin;
}

void TLTransferWork::drop()
{
    if (TLETransaction* twin = heldTwin()) TLETransaction::discardNew(twin);
    m_held = nullptr;
    clearChanges();
}

void TLTransferWork::setAmount(double amount)
{
    if (TLETransaction* twin = heldTwin())
        twin->setAmount(amount);
    else
        m_amount = amount;
}

void TLTransferWork::setType(TLETransactionType* type)
{
    if (TLETransaction* twin = heldTwin())
        twin->setType(type);
    else
        m_type = FeLink<TLETransactionType>(type);
}

void TLTransferWork::setPayeeDateAndStatus(std::optional<std::string> payee, std::optional<fe::Date> date, int status)
{
    if (TLETransaction* twin = heldTwin()) {
        twin->setPayeeName(std::move(payee));
        twin->setDate(date);
        if (twin->status() != 2) twin->setStatus(status);
        return;
    }
    m_update = Update{std::move(payee), date, status};
}

void TLTransferWork::land(const std::optional<fe::Data>& uid)
{
    if (TLETransaction* twin = heldTwin()) {
        // With no uid the held twin is discarded too.
        if (uid && twin->uid() == uid) {
            twin->save();
        } else {
            TLETransaction::discardNew(twin);
            m_held = nullptr;
        }
        return;
    }
    if (!hasChanges() || !TLETransaction::isLinkUid(uid)) return;
    TLETransaction* twin = TLETransaction::findFirstByUid(*uid);
    if (!twin) return;
    if (m_amount) twin->setAmount(*m_amount);
    // A set m_type holding a null link clears the type; an unset one leaves it alone.
    if (m_type) twin->setType(m_type->get());
    if (m_update) {
        twin->setPayeeName(m_update->payee);
        twin->setDate(m_update->date);
        if (twin->status() != 2) twin->setStatus(m_update->status);
    }
    twin->save();
}

void TLTransferWork::clearChanges()
{
    m_amount.reset();
    m_type.reset();
    m_update.reset();
}
