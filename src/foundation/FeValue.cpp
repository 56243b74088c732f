/*
 * Converts property-list values to plain types, looks up dictionary keys and renders values as
 * text. The readers switch on kind(), which is the variant's index cast to Kind, so the
 * enumerators and the variant's alternatives must stay in the same order. Failed lookups share one
 * static null value, which lets them return a reference.
 */
#include "FeValue.h"

#include <cmath>
#include <cstdio>

namespace fe {

const Value& nullValue()
{
    static const Value sNull;
    return sNull;
}

bool Value::toBool() const
{
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(m_v);
    case Kind::Integer: return std::get<int64_t>(m_v) != 0;
    case Kind::Real: return std::get<double>(m_v) != 0.0;
    case Kind::String: {
        // As the platform's string-to-bool: leading Y, y, T, t or a non-zero digit.
        const std::string& s = std::get<std::string>(m_v);
        // Only the first character after blanks and tabs decides, so "  Yes" is true and "no" is
        // false; blank text is false.
        size_t i = s.find_first_not_of(" \t");
        if (i == std::string::npos) return false;
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
    }
}

int64_t Value::toInt64() const
{
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(m_v) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(m_v);
    case Kind::Real: {
        double d = std::get<double>(m_v);
        if (std::isnan(d)) return 0;
        // Casting a double outside the int64_t range is undefined, so large values are clamped
        // first and NaN answers 0. The cast itself truncates towards zero: -2.7 gives -2.
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    // Reads the leading number: "12abc" gives 12, "abc" gives 0, and an overflow gives the nearest
    // limit.
    case Kind::String: return std::strtoll(std::get<std::string>(m_v).c_str(), nullptr, 10);
    default: return 0;
    }
}

double Value::toDouble() const
{
    switch (kind()) {
    case Kind::Bool: return std::get<bool>(m_v) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(m_v));
    case Kind::Real: return std::get<double>(m_v);
    // The decimal point follows the process's C locale; text without a leading number gives 0.
    case Kind::String: return std::strtod(std::get<std::string>(m_v).c_str(), nullptr);
    default: return 0.0;
    }
}

std::optional<std::string> Value::optionalString() const
{
    // No conversion takes place: the integer 5 answers nullopt, not "5".
    if (const std::string* s = string()) return *s;
    return std::nullopt;
}

const Value& Value::operator[](const std::string& key) const
{
    if (const Dictionary* d = dictionary()) {
        auto it = d->find(key);
        if (it != d->end()) return it->second;
    }
    // Answering null rather than failing allows chains: value["a"]["b"] is null when "a" is
    // absent.
    return nullValue();
}

// Variants of different kinds are unequal, so integer 1 differs from real 1.0; a NaN differs even
// from itself.
bool Value::operator==(const Value& other) const { return m_v == other.m_v; }

std::string Value::description() const
{
    switch (kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return std::get<bool>(m_v) ? "true" : "false";
    case Kind::Integer: return std::to_string(std::get<int64_t>(m_v));
    case Kind::Real: {
        char buf[64];
        // Seventeen significant digits distinguish any two doubles, at the price of 0.1 appearing
        // as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(m_v));
        return buf;
    }
    case Kind::String: return "\"" + std::get<std::string>(m_v) + "\"";
    case Kind::Data: return "<" + std::to_string(std::get<Data>(m_v).size()) + " bytes>";
    case Kind::Date: return "date(" + std::to_string(std::get<fe::Date>(m_v).sinceReference()) + ")";
    case Kind::Array: {
        std::string out = "(";
        bool first = true;
        for (const Value& v : std::get<Array>(m_v)) {
            if (!first) out += ", ";
            first = false;
            out += v.description();
        }
        return out + ")";
    }
    case Kind::Dictionary: {
        std::string out = "{";
        bool first = true;
        // The map iterates in key order, so equal dictionaries render alike.
        for (const auto& [k, v] : std::get<Dictionary>(m_v)) {
            if (!first) out += ", ";
            first = false;
            out += k + " = " + v.description();
        }
        return out + "}";
    }
    }
    return {};
}

}  // namespace fe
