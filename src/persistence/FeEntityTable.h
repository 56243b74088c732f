#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FeEntityClass.h"
#include "FeField.h"

class FeChildren;

// Finders by a column: findAllBy, findAllWithDeletedBy and findFirstBy exist for that field.
enum class FeFinder { None, By };

// A cached child list of a parent: the children of `childTable` whose belongs-to link `belongsTo`
// points to the parent, kept in the parent's FeChildren member.
struct FeChildList {
    std::string key;
    const FeEntityTable& (*childTable)() = nullptr;
    std::string belongsTo;
    FeChildren& (*cache)(FeTableEntity&) = nullptr;
};

// The class side of a table-driven entity: its field table (one entry per column, in the order of
// the table definition, with key, column, parameter number, type and member), its child lists and
// the SQL texts built from them once. Checked when made: the columns must be those of the table's
// CREATE text, in its order, and numbered by the rule below; a mismatch fails an assertion at once.
//
// Parameter numbering: the columns in definition order without `identifier`; those before
// `deleted` get 1, 2, ...; then `identifier`, `deleted`, `modified`; then the belongs-to column
// that follows `modified`. Every statement of a table uses the same number for the same column.
//
// An entity makes its table once, a function-local static of its static entityTable():
//
//   static const FeEntityTable sTable(FeEntityTable::Builder("Class", "classes", &make)
//       .identifier(6)
//       .attribute<&TLEClass::m_uid>("uid", "uid", 1, FeFinder::By, &newUid)
//       .attribute<&TLEClass::m_name>("name", "name", 2, FeFinder::By)
//       ...
//       .deleted(7)
//       .modified(8)
//       .createTable("CREATE TABLE IF NOT EXISTS classes (...)"));
//
// Immutable after construction; any thread may read it.
class FeEntityTable : public FeEntityClass {
public:
    class Builder {
    public:
        Builder(std::string entityName, std::string tableName, Factory factory);

        // The three columns every table has (the members live in FeBase).
        Builder& identifier(int parameter);
        Builder& deleted(int parameter);
        Builder& modified(int parameter);
        // An attribute member: int, int64_t, bool, double, or an optional Date, string or Data.
        // `makeDefault` gives a new record its value when the initial values lack the key.
        template <auto Member>
        Builder& attribute(std::string key, std::string column, int parameter, FeFinder finder = FeFinder::None,
                           fe::Value (*makeDefault)() = nullptr);
        // A to-one link (an FeLink member) saved before the record itself.
        template <auto Member>
        Builder& hasOne(std::string key, std::string column, int parameter, const FeEntityTable& (*target)(),
                        FeFinder finder = FeFinder::None);
        // A to-one link to the parent whose child list `inverse` holds this record.
        template <auto Member>
        Builder& belongsTo(std::string key, std::string column, int parameter, const FeEntityTable& (*target)(),
                           std::string inverse, FeFinder finder = FeFinder::None);
        // A child list (an FeChildren member): the children of `childTable` whose `belongsTo` link
        // points here.
        template <auto Member>
        Builder& children(std::string key, const FeEntityTable& (*childTable)(), std::string belongsTo);
        // The table's CREATE text, as the schema has it (never derived from the fields).
        Builder& createTable(std::string sql);
        // A whole SELECT text that find(identifier, database, owner) uses instead of the table's own,
        // for a file of an older layout; it binds the identifier at `identifierParameter`, the number
        // its condition names (the identifier's own number when 0).
        Builder& detachedFindSql(std::string sql, int identifierParameter = 0);

    private:
        friend class FeEntityTable;
        Builder& add(FeField field);

        std::string m_entityName;
        std::string m_tableName;
        Factory m_factory;
        std::vector<FeField> m_fields;
        std::vector<FeChildList> m_children;
        std::string m_createTable;
        std::string m_detachedFindSql;
        int m_detachedFindParameter = 0;
    };

    explicit FeEntityTable(const Builder& builder);

    const std::string& tableName() const { return m_tableName; }
    // In column order.
    const std::vector<FeField>& fields() const { return m_fields; }
    const std::vector<std::string>& columns() const { return m_columns; }
    const std::vector<FeChildList>& childLists() const { return m_children; }
    // nullptr when there is no field (child list) of that key.
    const FeField* findField(std::string_view key) const;
    const FeChildList* findChildList(std::string_view key) const;
    // The field of that key; fails an assertion when there is none.
    const FeField& field(std::string_view key) const;
    const FeChildList& childList(std::string_view key) const;

    int identifierParameter() const { return m_identifierParameter; }
    int deletedParameter() const { return m_deletedParameter; }
    int modifiedParameter() const { return m_modifiedParameter; }

    // The property names: identifier, uid where present, the attributes, deleted, modified, then
    // the to-one links.
    std::vector<std::string> keys() const;

    const std::string& createTableSqlText() const { return m_createTable; }
    // "identifier,uid,name,..." (all columns, no blanks).
    const std::string& selectList() const { return m_selectList; }
    const std::string& insertSql() const { return m_insertSql; }
    const std::string& replaceSql() const { return m_replaceSql; }
    const std::string& updateDeletedSql() const { return m_updateDeletedSql; }
    const std::string& deleteSql() const { return m_deleteSql; }
    const std::string& findSql() const { return m_findSql; }
    const std::string& detachedFindSql() const { return m_detachedFindSql; }
    int detachedFindParameter() const { return m_detachedFindParameter; }
    const std::string& findAllSql() const { return m_findAllSql; }
    const std::string& findAllWithDeletedSql() const { return m_findAllWithDeletedSql; }
    const std::string& countSql() const { return m_countSql; }
    const std::string& clearModifiedSql() const { return m_clearModifiedSql; }
    const std::string& purgeDeletedSql() const { return m_purgeDeletedSql; }
    // The finder texts of a field with FeFinder::By (an assertion otherwise). Text columns compare
    // with LIKE and an escape character, so that a bound value escaped by escapeLike matches only
    // itself, ignoring the case of ASCII letters.
    const std::string& findAllBySql(std::string_view key) const;
    const std::string& findAllWithDeletedBySql(std::string_view key) const;
    const std::string& findFirstBySql(std::string_view key) const;

    // The columns of a CREATE TABLE text with their parameter numbers by the rule above.
    static std::vector<std::pair<std::string, int>> numberColumns(const std::string& createTableSql);
    // `text` with "\", "%" and "_" escaped for LIKE ... ESCAPE '\'.
    static std::string escapeLike(std::string_view text);

private:
    struct FinderTexts {
        std::string all;
        std::string withDeleted;
        std::string first;
    };
    const FinderTexts& finderTexts(std::string_view key) const;

    std::string m_tableName;
    std::vector<FeField> m_fields;
    std::vector<std::string> m_columns;
    std::vector<FeChildList> m_children;
    std::vector<FinderTexts> m_finders;  // parallel to m_fields
    int m_identifierParameter = 0;
    int m_deletedParameter = 0;
    int m_modifiedParameter = 0;
    std::string m_createTable;
    std::string m_selectList;
    std::string m_insertSql;
    std::string m_replaceSql;
    std::string m_updateDeletedSql;
    std::string m_deleteSql;
    std::string m_findSql;
    std::string m_detachedFindSql;
    int m_detachedFindParameter = 0;
    std::string m_findAllSql;
    std::string m_findAllWithDeletedSql;
    std::string m_countSql;
    std::string m_clearModifiedSql;
    std::string m_purgeDeletedSql;
};

template <auto Member>
FeEntityTable::Builder& FeEntityTable::Builder::attribute(std::string key, std::string column, int parameter, FeFinder finder,
                                                          fe::Value (*makeDefault)())
{
    using Access = FeFieldAccess<Member>;
    FeField f;
    f.key = std::move(key);
    f.column = std::move(column);
    f.parameter = parameter;
    f.type = fe_detail::fieldTypeOf<typename Access::Value>();
    f.role = FeFieldRole::Attribute;
    f.hasFinder = finder == FeFinder::By;
    f.makeDefault = makeDefault;
    f.read = &Access::read;
    f.update = &Access::update;
    f.bind = &Access::bind;
    f.get = &Access::get;
    f.assign = &Access::assign;
    f.set = &Access::set;
    f.compare = &Access::compare;
    f.describe = &Access::describe;
    return add(std::move(f));
}

template <auto Member>
FeEntityTable::Builder& FeEntityTable::Builder::hasOne(std::string key, std::string column, int parameter,
                                                       const FeEntityTable& (*target)(), FeFinder finder)
{
    using Access = FeLinkAccess<Member>;
    FeField f;
    f.key = std::move(key);
    f.column = std::move(column);
    f.parameter = parameter;
    f.type = FeFieldType::Link;
    f.role = FeFieldRole::HasOne;
    f.hasFinder = finder == FeFinder::By;
    f.target = target;
    f.linkGet = &Access::linkGet;
    f.linkAssign = &Access::linkAssign;
    return add(std::move(f));
}

template <auto Member>
FeEntityTable::Builder& FeEntityTable::Builder::belongsTo(std::string key, std::string column, int parameter,
                                                          const FeEntityTable& (*target)(), std::string inverse, FeFinder finder)
{
    hasOne<Member>(std::move(key), std::move(column), parameter, target, finder);
    m_fields.back().role = FeFieldRole::BelongsTo;
    m_fields.back().inverse = std::move(inverse);
    return *this;
}

template <auto Member>
FeEntityTable::Builder& FeEntityTable::Builder::children(std::string key, const FeEntityTable& (*childTable)(), std::string belongsTo)
{
    using Class = typename fe_detail::MemberTraits<decltype(Member)>::Class;
    FeChildList list;
    list.key = std::move(key);
    list.childTable = childTable;
    list.belongsTo = std::move(belongsTo);
    list.cache = [](FeTableEntity& r) -> FeChildren& { return static_cast<Class&>(r).*Member; };
    m_children.push_back(std::move(list));
    return *this;
}
