#pragma once

#include <cstddef>
#include <vector>

#include "FeDynamicArray.h"
#include "FeObservable.h"

class TLEPayee;

// The payees of the open database in name order (ASCII case ignored), kept current by a live
// array: created, deleted and undeleted payees come and go by themselves and a renamed one moves.
// Observers of "array" hear of every change. The document owns the one list; the payees window
// and the payee fields read it. The records belong to the default connection; main thread only.
class TLPayeesList : public fe::Observable, private FeDynamicArrayDelegate {
public:
    TLPayeesList();
    ~TLPayeesList() override;
    TLPayeesList(const TLPayeesList&) = delete;
    TLPayeesList& operator=(const TLPayeesList&) = delete;

    std::vector<TLEPayee*> array() const;
    size_t count() const { return m_payeesArray.count(); }
    // Fails an assertion when `index` is not below count().
    TLEPayee* payeeAtIndex(size_t index) const;

private:
    void arrayChanged() override;

    FeDynamicArray m_payeesArray;
};
