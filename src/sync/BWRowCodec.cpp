/*
 * Moves rows between SQL statements and BWRow values, guided by the entity's field table. The
 * constructor notes where the identifier, the flags and the links sit; read() and bind() then walk
 * the fields in table order, so cell i belongs to field i throughout. The cell type that
 * readCell() picks is the one the header's typed accessors later ask for.
 */
#include "BWRowCodec.h"

#include "FeEntityTable.h"
#include "FeException.h"
#include "FeField.h"
#include "FeSqliteStatement.h"

namespace {

BWRow::Cell readCell(const FeField& field, const FeSqliteStatement& s, int column)
{
    // The role is decided before the type: identifiers and links must be stored as int64_t and
    // flags as bool, because std::get in identifier(), link(), deleted() and modified() throws on
    // another alternative.
    switch (field.role) {
    case FeFieldRole::Identifier: return s.int64Value(column);
    case FeFieldRole::Deleted:
    case FeFieldRole::Modified: return s.boolValue(column);
    case FeFieldRole::HasOne:
    case FeFieldRole::BelongsTo: return s.int64Value(column);
    case FeFieldRole::Attribute: break;
    }
    switch (field.type) {
    case FeFieldType::Int: return s.intValue(column);
    case FeFieldType::Int64:
    case FeFieldType::Link: return s.int64Value(column);
    case FeFieldType::Bool: return s.boolValue(column);
    case FeFieldType::Double: return s.doubleValue(column);
    case FeFieldType::Date: return s.dateValue(column);
    case FeFieldType::Text: return s.textValue(column);
    case FeFieldType::Data: return s.dataValue(column);
    }
    FE_RAISE_INCONSISTENCY("unknown field type");
}

}  // namespace

BWRowCodec::BWRowCodec(const FeEntityTable& table) : m_table(table)
{
    const std::vector<FeField>& fields = table.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // A role that no field has leaves its index at 0, and if a single-valued role occurs twice
        // the last field counts.
        switch (fields[i].role) {
        case FeFieldRole::Identifier: m_identifier = i; break;
        case FeFieldRole::Deleted: m_deleted = i; break;
        case FeFieldRole::Modified: m_modified = i; break;
        case FeFieldRole::HasOne:
        case FeFieldRole::BelongsTo: m_links.push_back(i); break;
        case FeFieldRole::Attribute: break;
        }
    }
}

size_t BWRowCodec::index(std::string_view key) const
{
    const std::vector<FeField>& fields = m_table.fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key == key) return i;
    // The key is printed with an explicit length because a string_view need not end in a null
    // character.
    FE_RAISE_INCONSISTENCY("no field %.*s in %s", static_cast<int>(key.size()), key.data(), m_table.tableName().c_str());
}

BWRow BWRowCodec::read(const FeSqliteStatement& statement) const
{
    const std::vector<FeField>& fields = m_table.fields();
    const std::vector<int>& columns = statement.columnIndexes(this, m_table.columns());
    BWRow row;
    row.cells.reserve(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) row.cells.push_back(readCell(fields[i], statement, columns[i]));
    return row;
}

void BWRowCodec::bind(FeSqliteStatement& statement, const BWRow& row) const
{
    const std::vector<FeField>& fields = m_table.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const int parameter = fields[i].parameter;
        // The alternative a cell holds selects the bindValue() overload, so a cell set by hand
        // must keep its field's type. The row needs a cell for each field.
        std::visit([&](const auto& value) { fe_detail::bindValue(statement, value, parameter); }, row.cells[i]);
    }
}
