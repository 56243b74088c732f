/*
 * Stores each record in a hash map under its own address, next to a running number, so release
 * finds it by key while records() restores adoption order by sorting on the numbers.
 */
#include "FeDetachedRecords.h"

#include <algorithm>

#include "FeBase.h"

// Defined here because destroying the map deletes the records, which needs the complete FeBase.
FeDetachedRecords::~FeDetachedRecords() = default;

FeBase* FeDetachedRecords::adopt(std::unique_ptr<FeBase> record)
{
    FeBase* raw = record.get();
    // A null record is not stored and uses up no order number; the caller gets nullptr back.
    if (raw) m_records[raw] = {m_nextOrder++, std::move(record)};
    return raw;
}

std::unique_ptr<FeBase> FeDetachedRecords::release(const FeBase* record)
{
    auto it = m_records.find(record);
    if (it == m_records.end()) return nullptr;
    std::unique_ptr<FeBase> out = std::move(it->second.second);
    m_records.erase(it);
    return out;
}

std::vector<FeBase*> FeDetachedRecords::records() const
{
    std::vector<std::pair<uint64_t, FeBase*>> entries;
    entries.reserve(m_records.size());
    for (const auto& [key, value] : m_records) entries.emplace_back(value.first, value.second.get());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FeBase*> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(entry.second);
    return out;
}

void FeDetachedRecords::clear() { m_records.clear(); }
