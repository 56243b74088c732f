#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class FeBase;

// The owner of records read outside every identity map (the handheld's copy during a merge):
// each record a detached reader makes, including the targets of its links, belongs to the
// FeDetachedRecords passed to the reader and lives until that object goes or gives it up. Links to
// such records read null once the owner drops them. One thread.
class FeDetachedRecords {
public:
    FeDetachedRecords() = default;
    FeDetachedRecords(const FeDetachedRecords&) = delete;
    FeDetachedRecords& operator=(const FeDetachedRecords&) = delete;
    ~FeDetachedRecords();

    FeBase* adopt(std::unique_ptr<FeBase> record);
    // Gives up ownership (to save the record as new into the default database, see FeBase::adopt);
    // nullptr when this owner does not hold it.
    std::unique_ptr<FeBase> release(const FeBase* record);
    bool contains(const FeBase* record) const { return m_records.count(record) != 0; }
    size_t size() const { return m_records.size(); }
    // In adoption order.
    std::vector<FeBase*> records() const;
    void clear();

private:
    std::unordered_map<const FeBase*, std::pair<uint64_t, std::unique_ptr<FeBase>>> m_records;
    uint64_t m_nextOrder = 0;
};
