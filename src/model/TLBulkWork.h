#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FeLink.h"
#include "FeValue.h"
#include "FeWriteScope.h"
#include "TLRecordSnapshot.h"

class FeEntityClass;
class FeTableEntity;

// One piece of bulk work on the default database (a purge, the end of a reconciliation, accepting
// every download): the entity notifications of accounts, transactions and splits are off while it
// runs, and its writes are one unit (FeWriteScope) that lands only through commit(). When it ends
// the switches it turned off go back on, each posting its one class-level "changed", so the
// register and the live arrays catch up once instead of once per record; that happens after a
// failure too, since they heard nothing meanwhile.
//
// A rollback brings the records' values back from their rows but keeps their in-memory links, and
// drops unsaved values. Records passed to keep() before the work changes them get back, after a
// failure, the values and links they had when kept, and their `modified` flag (they may stay
// marked to be written, which writes nothing new); this happens after the late "changed", whose
// observers may re-read rows, and reaches observers as ordinary key-value changes.
//
// Made and ended on the default connection's thread; the destructor never throws (a failure of an
// observer told by the late "changed" is logged).
class TLBulkWork {
public:
    TLBulkWork();
    // Work that changes records of some of the three classes only: the notifications of those are
    // switched off, and only those announce the end, so that what follows them (the register) is
    // told once.
    explicit TLBulkWork(std::initializer_list<const FeEntityClass*> quiet);
    ~TLBulkWork();
    TLBulkWork(const TLBulkWork&) = delete;
    TLBulkWork& operator=(const TLBulkWork&) = delete;

    // Remembers what the record holds now (once per record; null is ignored).
    void keep(FeTableEntity* record);
    // Lands the writes, then switches the notifications back on. A failure of the landing rolls
    // back and restores like a failure of the work itself.
    void commit();

private:
    void restore() noexcept;
    void enableNotifications();

    std::optional<FeWriteScope> m_scope;
    std::vector<std::pair<const FeEntityClass*, bool>> m_switches;
    TLRecordSnapshot m_kept;
    bool m_committed = false;
};
