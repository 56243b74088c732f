/*
 * Owns the in-memory records of an entity through unique_ptr and hands out raw pointers that stay
 * valid as the containers change. Saved records are found by identifier, new ones by their own
 * address. Both classes list records by copying the pointers out and sorting them, since a hash
 * map has no useful order. insert and take are partners: the record that insert reports as
 * displaced is what take expects as `restore`.
 */
#include "FeIdentityMap.h"

#include <algorithm>

#include "FeBase.h"

// Defined here because destroying a unique_ptr needs the complete FeBase, which the header only
// declares.
FeIdentityMap::~FeIdentityMap() = default;

FeBase* FeIdentityMap::find(int64_t identifier) const
{
    auto it = m_records.find(identifier);
    return it == m_records.end() ? nullptr : it->second.get();
}

std::vector<FeBase*> FeIdentityMap::records() const
{
    std::vector<std::pair<int64_t, FeBase*>> entries;
    entries.reserve(m_records.size());
    for (const auto& [identifier, record] : m_records) entries.emplace_back(identifier, record.get());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FeBase*> out;
    out.reserve(entries.size());
    for (const auto& entry : entries) out.push_back(entry.second);
    return out;
}

FeBase* FeIdentityMap::insert(int64_t identifier, std::unique_ptr<FeBase> record, FeBase** displaced)
{
    FeBase* raw = record.get();
    // operator[] makes an empty slot for an identifier not yet mapped, so a null slot means
    // nothing is displaced.
    std::unique_ptr<FeBase>& slot = m_records[identifier];
    if (displaced) *displaced = nullptr;
    if (slot && slot.get() != raw) {
        if (displaced) *displaced = slot.get();
        // The old record must move out before the assignment below, which would otherwise destroy
        // it while others still point to it.
        m_displaced.push_back(std::move(slot));
    }
    slot = std::move(record);
    return raw;
}

std::unique_ptr<FeBase> FeIdentityMap::take(int64_t identifier, const FeBase* record, const FeBase* restore)
{
    auto it = m_records.find(identifier);
    // If the entry has since passed to another record, nothing changes and `restore` is not put
    // back.
    if (it == m_records.end() || it->second.get() != record) return nullptr;
    std::unique_ptr<FeBase> out = std::move(it->second);
    m_records.erase(it);
    if (restore) {
        auto old = std::find_if(m_displaced.begin(), m_displaced.end(),
                                [restore](const std::unique_ptr<FeBase>& r) { return r.get() == restore; });
        if (old != m_displaced.end()) {
            // When `restore` is null or not among the displaced records, the identifier simply
            // stays unmapped.
            m_records[identifier] = std::move(*old);
            m_displaced.erase(old);
        }
    }
    return out;
}

FeNewObjectSet::~FeNewObjectSet() = default;

std::vector<FeBase*> FeNewObjectSet::records() const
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

FeBase* FeNewObjectSet::add(std::unique_ptr<FeBase> record)
{
    FeBase* raw = record.get();
    // The order number is stored beside the record because the key is an address, which says
    // nothing about when it was added.
    m_records[raw] = {m_nextOrder++, std::move(record)};
    return raw;
}

std::unique_ptr<FeBase> FeNewObjectSet::take(const FeBase* record)
{
    auto it = m_records.find(record);
    if (it == m_records.end()) return nullptr;
    std::unique_ptr<FeBase> out = std::move(it->second.second);
    m_records.erase(it);
    return out;
}
