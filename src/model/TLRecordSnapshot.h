#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "FeLink.h"
#include "FeTableEntity.h"
#include "FeValue.h"

// What some records hold in memory, kept before an edit writes them, so that a failed edit can give
// them back their values once its SQL transaction has rolled back. The rollback itself re-reads the
// rows the edit wrote; what it cannot know is what the records held before the edit began, unsaved
// values included, nor the values the edit set without reaching the row. restore() puts back the
// kept values and links (announced as ordinary key-value changes) and the `modified` flag; a record
// may stay marked to be written, which writes nothing new.
//
// Records are held through links: one gone meanwhile is skipped. Main thread only; restore never
// throws (a record that refuses a value is logged and left).
class TLRecordSnapshot {
public:
    // Remembers what the record holds now (once per record; null is ignored).
    void keep(FeTableEntity* record);
    bool keeps(const FeTableEntity* record) const { return m_keptRecords.count(record) != 0; }
    void restore() noexcept;

private:
    struct Kept {
        FeLink<FeTableEntity> record;
        std::vector<std::pair<std::string, fe::Value>> values;
        std::vector<std::pair<std::string, FeLink<FeTableEntity>>> links;
        bool modified = false;
    };
    std::vector<Kept> m_kept;
    std::unordered_set<const FeTableEntity*> m_keptRecords;
};
