#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FeDate.h"
#include "FeValue.h"

class FeEntityTable;
class FeSqliteStatement;

// One row of an entity table as plain values, one cell per field of the table's field table (in
// its column order): the identifier, deleted and modified flags, every attribute with its member's
// type, and each to-one link as the row identifier it holds (0 for none). The merge works on these
// instead of records, so that nothing of the other file is resolved into record graphs.
struct BWRow {
    using Cell = std::variant<bool, int, int64_t, double, std::optional<fe::Date>, std::optional<std::string>,
                              std::optional<fe::Data>>;
    std::vector<Cell> cells;
};

// Reads and binds whole rows through an entity's field table, exactly as the entity's own reads
// and saves convert each column (so a row written here is the row the entity's save writes).
// Columns missing from a statement read as the empty value (0, false, none): a version-18 accounts
// row lacks the online ending balance and its flag. Immutable; any thread; the table must outlive
// the codec.
class BWRowCodec {
public:
    explicit BWRowCodec(const FeEntityTable& table);

    const FeEntityTable& table() const { return m_table; }
    // The index of the field of that key in a row's cells; an assertion when there is none.
    size_t index(std::string_view key) const;
    size_t identifierIndex() const { return m_identifier; }
    size_t deletedIndex() const { return m_deleted; }
    size_t modifiedIndex() const { return m_modified; }
    // The indexes of the to-one link fields.
    const std::vector<size_t>& linkIndexes() const { return m_links; }

    // The statement's current row.
    BWRow read(const FeSqliteStatement& statement) const;
    // Binds every cell at its field's parameter number.
    void bind(FeSqliteStatement& statement, const BWRow& row) const;

    int64_t identifier(const BWRow& row) const { return std::get<int64_t>(row.cells[m_identifier]); }
    void setIdentifier(BWRow& row, int64_t identifier) const { row.cells[m_identifier] = identifier; }
    bool deleted(const BWRow& row) const { return std::get<bool>(row.cells[m_deleted]); }
    bool modified(const BWRow& row) const { return std::get<bool>(row.cells[m_modified]); }
    void setModified(BWRow& row, bool modified) const { row.cells[m_modified] = modified; }
    int64_t link(const BWRow& row, size_t index) const { return std::get<int64_t>(row.cells[index]); }
    void setLink(BWRow& row, size_t index, int64_t identifier) const { row.cells[index] = identifier; }

private:
    const FeEntityTable& m_table;
    size_t m_identifier = 0;
    size_t m_deleted = 0;
    size_t m_modified = 0;
    std::vector<size_t> m_links;
};
