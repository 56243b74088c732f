/*
 * Exposes a name-sorted live array of payees as typed pointers and passes its change calls on to
 * observers of "array".
 */
#include "TLPayeesList.h"

#include "TLEPayee.h"

TLPayeesList::TLPayeesList()
    : m_payeesArray(TLEPayee::entityClass(), FeDynamicArray::finder(&TLEPayee::payees),
                    FeDynamicArray::comparator(&TLEPayee::compareByName), "name")
{
    m_payeesArray.setDelegate(this);
}

// The delegate is taken off first, so the array cannot call back into a list that is being
// destroyed.
TLPayeesList::~TLPayeesList() { m_payeesArray.setDelegate(nullptr); }

std::vector<TLEPayee*> TLPayeesList::array() const
{
    std::vector<TLEPayee*> payees;
    payees.reserve(m_payeesArray.count());
    for (FeBase* record : m_payeesArray.array()) payees.push_back(static_cast<TLEPayee*>(record));
    return payees;
}

TLEPayee* TLPayeesList::payeeAtIndex(size_t index) const { return m_payeesArray.objectAtIndex<TLEPayee>(index); }

void TLPayeesList::arrayChanged()
{
    willChangeValueForKey("array");
    didChangeValueForKey("array");
}
