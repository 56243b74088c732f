#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class FeBase;

// The identity map of one entity on one connection: row identifier to the one in-memory record of
// that row. The map owns its records and never evicts them while the connection lives. When a new
// row is given the identifier of a record already mapped (SQLite reuses the identifier of a removed
// last row), the new record takes the entry and the old one is kept alive, unmapped, so that its
// holders still hold a valid object. Used only on the connection's thread.
class FeIdentityMap {
public:
    FeIdentityMap() = default;
    FeIdentityMap(const FeIdentityMap&) = delete;
    FeIdentityMap& operator=(const FeIdentityMap&) = delete;
    ~FeIdentityMap();

    // The record mapped under the identifier, or nullptr.
    FeBase* find(int64_t identifier) const;
    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    // The mapped records in identifier order (a snapshot; saving them may change the map).
    std::vector<FeBase*> records() const;

    // Takes ownership and maps the record under the identifier; answers the record and, through
    // `displaced`, the record that held the entry before (still alive, no longer mapped).
    FeBase* insert(int64_t identifier, std::unique_ptr<FeBase> record, FeBase** displaced = nullptr);
    // Gives up the entry for the identifier when it holds `record`, answering its ownership; the
    // record `restore` (a displaced one) takes the entry back. Used to undo a rolled-back insert.
    std::unique_ptr<FeBase> take(int64_t identifier, const FeBase* record, const FeBase* restore);

private:
    std::unordered_map<int64_t, std::unique_ptr<FeBase>> m_records;
    std::vector<std::unique_ptr<FeBase>> m_displaced;
};

// The records of one entity made in memory and never inserted. The set is their only owner until
// their first save moves them into the identity map. Used only on the connection's thread.
class FeNewObjectSet {
public:
    FeNewObjectSet() = default;
    FeNewObjectSet(const FeNewObjectSet&) = delete;
    FeNewObjectSet& operator=(const FeNewObjectSet&) = delete;
    ~FeNewObjectSet();

    bool contains(const FeBase* record) const { return m_records.count(record) != 0; }
    size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    // A snapshot in the order the records were added.
    std::vector<FeBase*> records() const;

    FeBase* add(std::unique_ptr<FeBase> record);
    // Gives up ownership of the record; nullptr when the set does not hold it.
    std::unique_ptr<FeBase> take(const FeBase* record);

private:
    std::unordered_map<const FeBase*, std::pair<uint64_t, std::unique_ptr<FeBase>>> m_records;
    uint64_t m_nextOrder = 0;
};
