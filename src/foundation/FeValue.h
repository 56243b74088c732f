#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FeDate.h"

namespace fe {

class Value;
using Data = std::vector<uint8_t>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

// A property-list value: null, bool, integer, real, string (UTF-8), data, date, array or
// dictionary. The currency of user defaults, property lists, keyed archives, notification
// user information and key-value coding. Plain value; copying copies deeply.
class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : m_v(v) {}
    Value(int v) : m_v(static_cast<int64_t>(v)) {}
    Value(unsigned v) : m_v(static_cast<int64_t>(v)) {}
    Value(long v) : m_v(static_cast<int64_t>(v)) {}
    Value(long long v) : m_v(static_cast<int64_t>(v)) {}
    Value(unsigned long v) : m_v(static_cast<int64_t>(v)) {}
    Value(unsigned long long v) : m_v(static_cast<int64_t>(v)) {}
    Value(double v) : m_v(v) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(Data v) : m_v(std::move(v)) {}
    Value(fe::Date v) : m_v(v) {}
    Value(Array v) : m_v(std::move(v)) {}
    Value(Dictionary v) : m_v(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Bool || kind() == Kind::Integer || kind() == Kind::Real; }

    // Lenient readers in the manner of key-value coding: numbers convert among themselves,
    // anything else answers the empty value.
    bool toBool() const;
    int64_t toInt64() const;
    int toInt() const { return static_cast<int>(toInt64()); }
    double toDouble() const;

    // Strict accessors: nullptr when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&m_v); }
    const Data* data() const { return std::get_if<Data>(&m_v); }
    const fe::Date* date() const { return std::get_if<fe::Date>(&m_v); }
    const Array* array() const { return std::get_if<Array>(&m_v); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_v); }
    Array* array() { return std::get_if<Array>(&m_v); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&m_v); }

    std::optional<std::string> optionalString() const;

    // Dictionary lookup; the null value when this is not a dictionary or the key is absent.
    const Value& operator[](const std::string& key) const;

    bool operator==(const Value& other) const;

    // A short human-readable rendering, for logs and test failures.
    std::string description() const;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Data, fe::Date, Array, Dictionary> m_v;
};

const Value& nullValue();

}  // namespace fe
