#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "FeDate.h"
#include "FeLink.h"
#include "FeValue.h"

class FeEntityTable;
class FeSqliteStatement;
class FeTableEntity;

// What a column holds (how it is bound and read), and what part the field plays in its record.
enum class FeFieldType { Int, Int64, Bool, Double, Date, Text, Data, Link };
enum class FeFieldRole { Identifier, Attribute, Deleted, Modified, HasOne, BelongsTo };

// One entry of an entity's field table: a property (key) stored in a column under a parameter
// number, with the accessors of its member made once from a member pointer (FeFieldAccess). Tables
// are made once per entity and never change.
struct FeField {
    std::string key;
    std::string column;
    int parameter = 0;
    FeFieldType type = FeFieldType::Int;
    FeFieldRole role = FeFieldRole::Attribute;
    // Has the finders findAllBy, findAllWithDeletedBy and findFirstBy.
    bool hasFinder = false;
    // The value a new record gets when its initial values lack the key (a new UID for uid);
    // without one the member keeps its default (0, false, none).
    fe::Value (*makeDefault)() = nullptr;
    // Links: the target entity's table; for a belongs-to link, the key of the target's child list.
    const FeEntityTable& (*target)() = nullptr;
    std::string inverse;

    // Attribute accessors. read and assign set the member directly; update and set go through the
    // setter's rule (no change, no notification; a change announces the key and marks the record).
    void (*read)(FeTableEntity&, const FeSqliteStatement&, int column) = nullptr;
    void (*update)(FeTableEntity&, const FeSqliteStatement&, int column, const char* key) = nullptr;
    void (*bind)(const FeTableEntity&, FeSqliteStatement&, int parameter) = nullptr;
    fe::Value (*get)(const FeTableEntity&) = nullptr;
    void (*assign)(FeTableEntity&, const fe::Value&) = nullptr;
    bool (*set)(FeTableEntity&, const fe::Value&, const char* key) = nullptr;
    // A strict weak ordering: text ignoring case with none as "", none dates first, numbers by value.
    int (*compare)(const FeTableEntity&, const FeTableEntity&) = nullptr;
    std::string (*describe)(const FeTableEntity&) = nullptr;

    // Link accessors (the member is an FeLink of the target's class).
    FeTableEntity* (*linkGet)(const FeTableEntity&) = nullptr;
    void (*linkAssign)(FeTableEntity&, FeTableEntity*) = nullptr;

    bool isLink() const { return role == FeFieldRole::HasOne || role == FeFieldRole::BelongsTo; }
};

namespace fe_detail {

template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};

template <class T>
struct LinkTarget;
template <class T>
struct LinkTarget<FeLink<T>> {
    using Type = T;
};

template <class V>
constexpr FeFieldType fieldTypeOf()
{
    if constexpr (std::is_same_v<V, bool>) return FeFieldType::Bool;
    else if constexpr (std::is_same_v<V, int>) return FeFieldType::Int;
    else if constexpr (std::is_same_v<V, int64_t>) return FeFieldType::Int64;
    else if constexpr (std::is_same_v<V, double>) return FeFieldType::Double;
    else if constexpr (std::is_same_v<V, std::optional<fe::Date>>) return FeFieldType::Date;
    else if constexpr (std::is_same_v<V, std::optional<std::string>>) return FeFieldType::Text;
    else if constexpr (std::is_same_v<V, std::optional<fe::Data>>) return FeFieldType::Data;
    else static_assert(sizeof(V) == 0, "unsupported field member type");
}

// Conversions by member type, defined in FeField.cpp.
void readColumn(const FeSqliteStatement& s, int column, bool& out);
void readColumn(const FeSqliteStatement& s, int column, int& out);
void readColumn(const FeSqliteStatement& s, int column, int64_t& out);
void readColumn(const FeSqliteStatement& s, int column, double& out);
void readColumn(const FeSqliteStatement& s, int column, std::optional<fe::Date>& out);
void readColumn(const FeSqliteStatement& s, int column, std::optional<std::string>& out);
void readColumn(const FeSqliteStatement& s, int column, std::optional<fe::Data>& out);
void bindValue(FeSqliteStatement& s, bool value, int parameter);
void bindValue(FeSqliteStatement& s, int value, int parameter);
void bindValue(FeSqliteStatement& s, int64_t value, int parameter);
void bindValue(FeSqliteStatement& s, double value, int parameter);
void bindValue(FeSqliteStatement& s, const std::optional<fe::Date>& value, int parameter);
void bindValue(FeSqliteStatement& s, const std::optional<std::string>& value, int parameter);
void bindValue(FeSqliteStatement& s, const std::optional<fe::Data>& value, int parameter);
fe::Value toValue(bool value);
fe::Value toValue(int value);
fe::Value toValue(int64_t value);
fe::Value toValue(double value);
fe::Value toValue(const std::optional<fe::Date>& value);
fe::Value toValue(const std::optional<std::string>& value);
fe::Value toValue(const std::optional<fe::Data>& value);
void fromValue(const fe::Value& value, bool& out);
void fromValue(const fe::Value& value, int& out);
void fromValue(const fe::Value& value, int64_t& out);
void fromValue(const fe::Value& value, double& out);
void fromValue(const fe::Value& value, std::optional<fe::Date>& out);
void fromValue(const fe::Value& value, std::optional<std::string>& out);
void fromValue(const fe::Value& value, std::optional<fe::Data>& out);
int compareValues(bool a, bool b);
int compareValues(int a, int b);
int compareValues(int64_t a, int64_t b);
int compareValues(double a, double b);
int compareValues(const std::optional<fe::Date>& a, const std::optional<fe::Date>& b);
int compareValues(const std::optional<std::string>& a, const std::optional<std::string>& b);
int compareValues(const std::optional<fe::Data>& a, const std::optional<fe::Data>& b);
std::string describeValue(bool value);
std::string describeValue(int value);
std::string describeValue(int64_t value);
std::string describeValue(double value);
std::string describeValue(const std::optional<fe::Date>& value);
std::string describeValue(const std::optional<std::string>& value);
std::string describeValue(const std::optional<fe::Data>& value);

}  // namespace fe_detail

// The accessors of one member, made from its member pointer. The member may be private: the
// pointer is formed where the entity names it (in its table), and used only through these.
template <auto Member>
struct FeFieldAccess {
    using Class = typename fe_detail::MemberTraits<decltype(Member)>::Class;
    using Value = typename fe_detail::MemberTraits<decltype(Member)>::Value;

    static Value& ref(FeTableEntity& r) { return static_cast<Class&>(r).*Member; }
    static const Value& ref(const FeTableEntity& r) { return static_cast<const Class&>(r).*Member; }

    static void read(FeTableEntity& r, const FeSqliteStatement& s, int column) { fe_detail::readColumn(s, column, ref(r)); }
    static void update(FeTableEntity& r, const FeSqliteStatement& s, int column, const char* key)
    {
        Value v{};
        fe_detail::readColumn(s, column, v);
        change(r, std::move(v), key);
    }
    static void bind(const FeTableEntity& r, FeSqliteStatement& s, int parameter) { fe_detail::bindValue(s, ref(r), parameter); }
    static fe::Value get(const FeTableEntity& r) { return fe_detail::toValue(ref(r)); }
    static void assign(FeTableEntity& r, const fe::Value& value) { fe_detail::fromValue(value, ref(r)); }
    static bool set(FeTableEntity& r, const fe::Value& value, const char* key)
    {
        Value v{};
        fe_detail::fromValue(value, v);
        return change(r, std::move(v), key);
    }
    static int compare(const FeTableEntity& a, const FeTableEntity& b) { return fe_detail::compareValues(ref(a), ref(b)); }
    static std::string describe(const FeTableEntity& r) { return fe_detail::describeValue(ref(r)); }

    static bool change(FeTableEntity& r, Value value, const char* key);
};

// The accessors of one link member (an FeLink of the target's class).
template <auto Member>
struct FeLinkAccess {
    using Class = typename fe_detail::MemberTraits<decltype(Member)>::Class;
    using Target = typename fe_detail::LinkTarget<typename fe_detail::MemberTraits<decltype(Member)>::Value>::Type;

    static FeTableEntity* linkGet(const FeTableEntity& r) { return (static_cast<const Class&>(r).*Member).get(); }
    static void linkAssign(FeTableEntity& r, FeTableEntity* target) { static_cast<Class&>(r).*Member = static_cast<Target*>(target); }
};
