#pragma once

#include <optional>
#include <string>

#include "FeDate.h"
#include "FeLink.h"
#include "FeValue.h"

class TLETransaction;
class TLETransactionType;

// The twin writes that an edit of one transfer link (a transaction's own, or one split's) holds
// until its transaction is saved, when they land in the same SQL transaction, before the
// transaction's row: a new twin made for the link, or the changes due to the existing twin.
//
// The existing twin is never edited in memory ahead of that save: a finder re-reading its row
// would drop such edits. The due values are kept here and given to the twin, found afresh by its
// UID, when the work lands. A new twin has no row for a finder to re-read, so it takes its changes
// at once and waits, unsaved, in the transactions' new-record set; the work only points at it.
//
// Owned by the transaction or split whose link it serves. Main thread only.
class TLTransferWork {
public:
    // The new twin, while it has not been saved yet; null otherwise.
    TLETransaction* heldTwin() const;
    // Takes over a new, unsaved twin (dropping any earlier one).
    void hold(TLETransaction* twin);
    // Forgets the link's work: an unsaved held twin is discarded from the new-record set, due
    // changes are dropped.
    void drop();
    bool hasChanges() const { return m_amount || m_type || m_update; }

    // The due changes of the twin, given at once to an unsaved held twin.
    void setAmount(double amount);
    void setType(TLETransactionType* type);
    // Payee, date and status; a twin already reconciled (status 2) keeps its status.
    void setPayeeDateAndStatus(std::optional<std::string> payee, std::optional<fe::Date> date, int status);

    // Lands the work on the link's twin (the transaction of `uid`): an unsaved held twin of that UID
    // is saved; an existing twin found by the UID takes the due changes and is saved. A held twin
    // whose UID is no longer the link's (its edit was re-read away) is discarded. Keeps the due
    // changes: clearChanges once the whole save has landed.
    void land(const std::optional<fe::Data>& uid);
    void clearChanges();

private:
    struct Update {
        std::optional<std::string> payee;
        std::optional<fe::Date> date;
        int status = 0;
    };

    FeLink<TLETransaction> m_held;
    std::optional<double> m_amount;
    std::optional<FeLink<TLETransactionType>> m_type;
    std::optional<Update> m_update;
};
