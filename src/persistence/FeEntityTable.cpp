/*
 * Turns the fields collected by a builder and a CREATE TABLE text into checked SQL texts and
 * lookups by key. The constructor numbers the columns of the CREATE text, holds each field against
 * the column at the same position, and only then composes the statements. The composed statements
 * share one parameter number per column, so a value is bound under the same number in each of
 * them. Later lookups only read, and the pointers and references they return point into the
 * table's own members and live as long as it does.
 */
#include "FeEntityTable.h"

#include <algorithm>
#include <cctype>

#include "FeException.h"

FeEntityTable::Builder::Builder(std::string entityName, std::string tableName, Factory factory)
    : m_entityName(std::move(entityName)), m_tableName(std::move(tableName)), m_factory(factory)
{
}

FeEntityTable::Builder& FeEntityTable::Builder::add(FeField field)
{
    // Call order matters: the constructor compares fields and columns by position, so the builder
    // calls must follow the order of the CREATE text.
    m_fields.push_back(std::move(field));
    return *this;
}

namespace {

// Key and column are the same text for these fields, and no member accessors are set, unlike in
// attribute<>().
FeField baseField(const char* key, FeFieldRole role, FeFieldType type, int parameter)
{
    FeField f;
    f.key = key;
    f.column = key;
    f.parameter = parameter;
    f.type = type;
    f.role = role;
    return f;
}

std::string join(const std::vector<std::string>& parts, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// A text of blanks only gives an empty string. For " uid TEXT ", b is 1 and e is 8, so 8
// characters are kept: "uid TEXT".
std::string trim(std::string_view s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

FeEntityTable::Builder& FeEntityTable::Builder::identifier(int parameter)
{
    return add(baseField("identifier", FeFieldRole::Identifier, FeFieldType::Int64, parameter));
}

FeEntityTable::Builder& FeEntityTable::Builder::deleted(int parameter)
{
    return add(baseField("deleted", FeFieldRole::Deleted, FeFieldType::Bool, parameter));
}

FeEntityTable::Builder& FeEntityTable::Builder::modified(int parameter)
{
    return add(baseField("modified", FeFieldRole::Modified, FeFieldType::Bool, parameter));
}

FeEntityTable::Builder& FeEntityTable::Builder::createTable(std::string sql)
{
    m_createTable = std::move(sql);
    return *this;
}

FeEntityTable::Builder& FeEntityTable::Builder::detachedFindSql(std::string sql, int identifierParameter)
{
    m_detachedFindSql = std::move(sql);
    m_detachedFindParameter = identifierParameter;
    return *this;
}

// For the columns identifier, uid, name, deleted, modified, parent, the numbers are uid 1, name 2,
// identifier 3, deleted 4, modified 5, parent 6. The result keeps the definition order, so it
// starts with identifier 3, uid 1, name 2.
std::vector<std::pair<std::string, int>> FeEntityTable::numberColumns(const std::string& createTableSql)
{
    // The first "(" and the last ")" bound the column list, so parentheses inside a definition
    // stay in the body. Each comma ends a column, so a definition must hold none of its own; a
    // table constraint would count as a column too.
    size_t open = createTableSql.find('(');
    size_t close = createTableSql.rfind(')');
    FE_ASSERT(open != std::string::npos && close != std::string::npos && close > open, "not a CREATE TABLE text: %s",
              createTableSql.c_str());
    std::vector<std::string> columns;
    std::string_view body(createTableSql.data() + open + 1, close - open - 1);
    size_t start = 0;
    // With <=, the empty rest after a trailing comma is still visited and adds a column with an
    // empty name, which then has to match a field like the others.
    while (start <= body.size()) {
        size_t comma = body.find(',', start);
        std::string definition = trim(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Without a blank the position is npos and substr keeps the whole definition, so a column
        // declared without a type works.
        size_t blank = definition.find_first_of(" \t");
        columns.push_back(definition.substr(0, blank));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    auto deleted = std::find(columns.begin(), columns.end(), "deleted");
    auto modified = std::find(columns.begin(), columns.end(), "modified");
    FE_ASSERT(deleted != columns.end() && modified == deleted + 1, "table without deleted and modified: %s",
              createTableSql.c_str());
    std::vector<std::pair<std::string, int>> numbered;
    int next = 1;
    for (auto it = columns.begin(); it != deleted; ++it)
        if (*it != "identifier") numbered.emplace_back(*it, next++);
    // The identifier takes the number after the last column before `deleted`, wherever it stands
    // in the definition.
    numbered.emplace_back("identifier", next++);
    numbered.emplace_back("deleted", next++);
    numbered.emplace_back("modified", next++);
    for (auto it = modified + 1; it != columns.end(); ++it) numbered.emplace_back(*it, next++);
    // Back into definition order.
    std::vector<std::pair<std::string, int>> ordered;
    for (const std::string& column : columns)
        for (const auto& entry : numbered)
            if (entry.first == column) ordered.push_back(entry);
    return ordered;
}

// "50%_a" becomes "50\%\_a". The backslash is escaped as well, or one in the text would be read as
// the escape character of the LIKE pattern.
std::string FeEntityTable::escapeLike(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

FeEntityTable::FeEntityTable(const Builder& b)
    : FeEntityClass(b.m_entityName, b.m_factory),
      m_tableName(b.m_tableName),
      m_fields(b.m_fields),
      m_children(b.m_children),
      m_createTable(b.m_createTable),
      m_detachedFindSql(b.m_detachedFindSql),
      m_detachedFindParameter(b.m_detachedFindParameter)
{
    const char* entity = b.m_entityName.c_str();
    // The table definition is the storage format: the field table must match it column for column.
    std::vector<std::pair<std::string, int>> expected = numberColumns(m_createTable);
    // Equal sizes are checked first because the loop below indexes `expected` by field position.
    FE_ASSERT(expected.size() == m_fields.size(), "field table of %s has %zu fields for %zu columns", entity,
              m_fields.size(), expected.size());
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FeField& f = m_fields[i];
        FE_ASSERT(f.column == expected[i].first && f.parameter == expected[i].second,
                  "field %s of %s is column %s ?%d, the table definition says %s ?%d", f.key.c_str(), entity,
                  f.column.c_str(), f.parameter, expected[i].first.c_str(), expected[i].second);
        FE_ASSERT(!f.isLink() || f.target, "link %s of %s has no target", f.key.c_str(), entity);
        // Keys must be unique since findField answers the first match; a second field of the same
        // key could not be reached.
        for (size_t j = 0; j < i; ++j) FE_ASSERT(m_fields[j].key != f.key, "field %s of %s twice", f.key.c_str(), entity);
        m_columns.push_back(f.column);
        if (f.role == FeFieldRole::Identifier) m_identifierParameter = f.parameter;
        if (f.role == FeFieldRole::Deleted) m_deletedParameter = f.parameter;
        if (f.role == FeFieldRole::Modified) m_modifiedParameter = f.parameter;
    }
    // Column numbers start at 1, so a 0 here means that no field had that role.
    FE_ASSERT(m_identifierParameter && m_deletedParameter && m_modifiedParameter,
              "field table of %s lacks identifier, deleted or modified", entity);

    const std::string& t = m_tableName;
    auto number = [](int p) { return "?" + std::to_string(p); };
    std::vector<std::string> insertColumns, insertValues, replaceValues;
    // The identifier leads the REPLACE lists whatever its position, and the loop skips it so that
    // it is not listed twice. INSERT omits it and leaves its value to the database. With uid 1,
    // name 2, identifier 3, deleted 4, modified 5, INSERT gets the values ?1, ?2, ?4, ?5 and
    // REPLACE gets ?3, ?1, ?2, ?4, ?5.
    replaceValues.push_back(number(m_identifierParameter));
    for (const FeField& f : m_fields) {
        if (f.role == FeFieldRole::Identifier) continue;
        insertColumns.push_back(f.column);
        insertValues.push_back(number(f.parameter));
        replaceValues.push_back(number(f.parameter));
    }
    std::vector<std::string> replaceColumns{"identifier"};
    replaceColumns.insert(replaceColumns.end(), insertColumns.begin(), insertColumns.end());

    // The select list follows m_fields, so result column i belongs to field i in every SELECT
    // composed from it.
    m_selectList = join(m_columns, ",");
    std::string select = "SELECT " + m_selectList + " FROM " + t;
    std::string id = "identifier = " + number(m_identifierParameter);
    m_insertSql = "INSERT INTO " + t + " (" + join(insertColumns, ", ") + ") VALUES (" + join(insertValues, ", ") + ")";
    m_replaceSql = "REPLACE INTO " + t + " (" + join(replaceColumns, ", ") + ") VALUES (" + join(replaceValues, ", ") + ")";
    m_updateDeletedSql = "UPDATE " + t + " SET deleted = " + number(m_deletedParameter) + " WHERE " + id;
    m_deleteSql = "DELETE FROM " + t + " WHERE " + id;
    m_findSql = select + " WHERE " + id + " ORDER BY identifier LIMIT 1";
    m_findAllSql = select + " WHERE deleted = 0 ORDER BY identifier";
    m_findAllWithDeletedSql = select + "  ORDER BY identifier";
    // There is no condition on `deleted`, so soft-deleted rows are counted although findAll leaves
    // them out.
    m_countSql = "SELECT count(*) FROM " + t;
    m_clearModifiedSql = "UPDATE " + t + " SET modified = 0 WHERE modified = 1";
    m_purgeDeletedSql = "DELETE FROM " + t + " WHERE deleted=1";
    // An empty text or a 0 parameter means the builder was not given one. The two fall back
    // separately: a custom text without a number is bound at the identifier's own number.
    if (m_detachedFindSql.empty()) m_detachedFindSql = m_findSql;
    if (m_detachedFindParameter == 0) m_detachedFindParameter = m_identifierParameter;

    // Every field gets an entry, an empty one if it has no finder, because finderTexts uses the
    // field's index for m_finders.
    for (const FeField& f : m_fields) {
        FinderTexts texts;
        // A belongs-to column always has its finders: the parent's child list is loaded through them.
        if (f.hasFinder || f.role == FeFieldRole::BelongsTo) {
            // A text field numbered 2 gives "name LIKE ?2 ESCAPE '\'", so its value must be passed
            // through escapeLike before binding. Other types compare with "=". A bound NULL
            // matches no row in either form.
            std::string condition = f.type == FeFieldType::Text
                                        ? f.column + " LIKE " + number(f.parameter) + " ESCAPE '\\'"
                                        : f.column + " = " + number(f.parameter);
            texts.all = select + " WHERE " + condition + " AND deleted = 0 ORDER BY identifier";
            texts.withDeleted = select + " WHERE " + condition + " ORDER BY identifier";
            // Ordered by identifier, the first match is the live row with the lowest identifier.
            texts.first = texts.all + " LIMIT 1";
        }
        m_finders.push_back(std::move(texts));
    }
    // Only the pointers are tested. Calling childTable() here could re-enter a function-local
    // static still being constructed, as parent and child tables may refer to each other.
    for (const FeChildList& list : m_children)
        FE_ASSERT(list.childTable && list.cache, "child list %s of %s is incomplete", list.key.c_str(), entity);
}

const FeField* FeEntityTable::findField(std::string_view key) const
{
    for (const FeField& f : m_fields)
        if (f.key == key) return &f;
    return nullptr;
}

const FeChildList* FeEntityTable::findChildList(std::string_view key) const
{
    for (const FeChildList& list : m_children)
        if (list.key == key) return &list;
    return nullptr;
}

const FeField& FeEntityTable::field(std::string_view key) const
{
    const FeField* f = findField(key);
    // The key is printed with an explicit length because a string_view need not end in a null
    // character.
    FE_ASSERT(f != nullptr, "%s has no key %.*s", name().c_str(), static_cast<int>(key.size()), key.data());
    return *f;
}

const FeChildList& FeEntityTable::childList(std::string_view key) const
{
    const FeChildList* list = findChildList(key);
    FE_ASSERT(list != nullptr, "%s has no list %.*s", name().c_str(), static_cast<int>(key.size()), key.data());
    return *list;
}

// Two passes put the links last even where a link column stands between attributes; within each
// group the column order is kept. Child lists are not included.
std::vector<std::string> FeEntityTable::keys() const
{
    std::vector<std::string> out;
    for (const FeField& f : m_fields)
        if (!f.isLink()) out.push_back(f.key);
    for (const FeField& f : m_fields)
        if (f.isLink()) out.push_back(f.key);
    return out;
}

const FeEntityTable::FinderTexts& FeEntityTable::finderTexts(std::string_view key) const
{
    const FeField& f = field(key);
    FE_ASSERT(f.hasFinder || f.role == FeFieldRole::BelongsTo, "%s has no finder by %s", name().c_str(), f.key.c_str());
    // field() answers a reference into m_fields, so its distance from the start is the index: the
    // third field gives 2. The assertion above keeps the empty texts of fields without a finder
    // from being handed out.
    return m_finders[static_cast<size_t>(&f - m_fields.data())];
}

const std::string& FeEntityTable::findAllBySql(std::string_view key) const { return finderTexts(key).all; }

const std::string& FeEntityTable::findAllWithDeletedBySql(std::string_view key) const { return finderTexts(key).withDeleted; }

const std::string& FeEntityTable::findFirstBySql(std::string_view key) const { return finderTexts(key).first; }
