/*
 * Converts a record's member values between their C++ types and four other forms: SQLite columns
 * and parameters, fe::Value, a three-way order, and readable text. Each conversion is a set of
 * overloads, one per supported member type, so the FeFieldAccess templates reach the right one
 * through the type of the member alone. Nothing here knows about records or keeps state. The
 * std::optional types also carry the case of no value, which each conversion must map to something
 * definite.
 */
#include "FeField.h"

#include <time.h>

#include <cmath>

#include "FeException.h"
#include "FeSqliteStatement.h"
#include "FeUnicode.h"

namespace fe_detail {

// The result goes to an out reference rather than a return value because C++ cannot overload on
// the return type; the type of `out` picks the reader.
void readColumn(const FeSqliteStatement& s, int column, bool& out) { out = s.boolValue(column); }
void readColumn(const FeSqliteStatement& s, int column, int& out) { out = s.intValue(column); }
void readColumn(const FeSqliteStatement& s, int column, int64_t& out) { out = s.int64Value(column); }
void readColumn(const FeSqliteStatement& s, int column, double& out) { out = s.doubleValue(column); }
void readColumn(const FeSqliteStatement& s, int column, std::optional<fe::Date>& out) { out = s.dateValue(column); }
void readColumn(const FeSqliteStatement& s, int column, std::optional<std::string>& out) { out = s.textValue(column); }
void readColumn(const FeSqliteStatement& s, int column, std::optional<fe::Data>& out) { out = s.dataValue(column); }

void bindValue(FeSqliteStatement& s, bool value, int parameter) { s.bindBool(value, parameter); }
void bindValue(FeSqliteStatement& s, int value, int parameter) { s.bindInt(value, parameter); }
void bindValue(FeSqliteStatement& s, int64_t value, int parameter) { s.bindInt64(value, parameter); }
void bindValue(FeSqliteStatement& s, double value, int parameter) { s.bindDouble(value, parameter); }
void bindValue(FeSqliteStatement& s, const std::optional<fe::Date>& value, int parameter) { s.bindDate(value, parameter); }
void bindValue(FeSqliteStatement& s, const std::optional<std::string>& value, int parameter) { s.bindText(value, parameter); }
void bindValue(FeSqliteStatement& s, const std::optional<fe::Data>& value, int parameter) { s.bindData(value, parameter); }

fe::Value toValue(bool value) { return fe::Value(value); }
fe::Value toValue(int value) { return fe::Value(value); }
// int64_t is long on some platforms and long long on others; the cast hands fe::Value the same
// type on each.
fe::Value toValue(int64_t value) { return fe::Value(static_cast<long long>(value)); }
fe::Value toValue(double value) { return fe::Value(value); }
// Dereferencing an empty optional is undefined, so none is tested for first and becomes a
// default-constructed fe::Value.
fe::Value toValue(const std::optional<fe::Date>& value) { return value ? fe::Value(*value) : fe::Value(); }
fe::Value toValue(const std::optional<std::string>& value) { return value ? fe::Value(*value) : fe::Value(); }
fe::Value toValue(const std::optional<fe::Data>& value) { return value ? fe::Value(*value) : fe::Value(); }

void fromValue(const fe::Value& value, bool& out) { out = value.toBool(); }
void fromValue(const fe::Value& value, int& out) { out = value.toInt(); }
void fromValue(const fe::Value& value, int64_t& out) { out = value.toInt64(); }
void fromValue(const fe::Value& value, double& out) { out = value.toDouble(); }
void fromValue(const fe::Value& value, std::optional<fe::Date>& out)
{
    // A null pointer from date() clears the member, so the date it held before does not survive
    // the assignment.
    if (const fe::Date* d = value.date()) out = *d;
    else out.reset();
}
void fromValue(const fe::Value& value, std::optional<std::string>& out) { out = value.optionalString(); }
void fromValue(const fe::Value& value, std::optional<fe::Data>& out)
{
    if (const fe::Data* d = value.data()) out = *d;
    else out.reset();
}

namespace {
template <class N>
int compareNumbers(N a, N b)
{
    // Built on < alone, because a subtraction could overflow: for a = -2147483648 and b = 1 this
    // answers -1, while a - b does not fit an int.
    return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

int compareValues(bool a, bool b) { return compareNumbers(a, b); }
int compareValues(int a, int b) { return compareNumbers(a, b); }
int compareValues(int64_t a, int64_t b) { return compareNumbers(a, b); }
int compareValues(double a, double b)
{
    // NaN sorts first, so that the order stays a strict weak ordering.
    bool nanA = std::isnan(a);
    bool nanB = std::isnan(b);
    // Without this line NaN would compare equal to both 1 and 2, although 1 < 2, and a sort could
    // not rely on the order. Two NaNs are equal; NaN against 1 gives -1, and 1 against NaN gives
    // 1.
    if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? -1 : 1);
    return compareNumbers(a, b);
}
int compareValues(const std::optional<fe::Date>& a, const std::optional<fe::Date>& b)
{
    // Past this line both dates are present. Two absent dates are equal, and an absent one comes
    // before a present one.
    if (!a || !b) return a.has_value() == b.has_value() ? 0 : (a ? 1 : -1);
    return compareValues(a->sinceReference(), b->sinceReference());
}
int compareValues(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // None and "" compare equal here, as do texts differing only in case, so a result of 0 does
    // not prove that the members are identical.
    int c = fe::compareIgnoringCase(a ? *a : std::string(), b ? *b : std::string());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
int compareValues(const std::optional<fe::Data>& a, const std::optional<fe::Data>& b)
{
    if (!a || !b) return a.has_value() == b.has_value() ? 0 : (a ? 1 : -1);
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

std::string describeValue(bool value) { return value ? "1" : "0"; }
std::string describeValue(int value) { return fe::format("%d", value); }
std::string describeValue(int64_t value) { return fe::format("%lld", static_cast<long long>(value)); }
// %f keeps six decimals, so 0.1 reads "0.100000" and 0.0000001 reads "0.000000"; the text cannot
// restore the number.
std::string describeValue(double value) { return fe::format("%f", value); }
std::string describeValue(const std::optional<fe::Date>& value)
{
    if (!value) return "(null)";
    // The cast below cuts toward zero, which would move times before 1970 forward. With floor,
    // -0.5 becomes -1, printed as 1969-12-31 23:59:59.
    double unix = std::floor(value->sinceUnix());
    time_t seconds = static_cast<time_t>(unix);
    struct tm fields {};
    // gmtime_r fills the caller's own struct and answers null when the year does not fit it.
    if (!gmtime_r(&seconds, &fields)) return "(invalid date)";
    char text[64];
    // The +0000 is literal text, correct because gmtime_r breaks the time down in UTC.
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &fields);
    return text;
}
std::string describeValue(const std::optional<std::string>& value) { return "'" + (value ? *value : std::string("(null)")) + "'"; }
std::string describeValue(const std::optional<fe::Data>& value)
{
    if (!value) return "(null)";
    static const char kHex[] = "0123456789abcdef";
    std::string out = "<";
    for (size_t i = 0; i < value->size(); ++i) {
        // Groups of four bytes are set apart, with no space before the first: bytes 01 02 03 04 05
        // give "<01020304 05>", and empty data gives "<>".
        if (i > 0 && i % 4 == 0) out += ' ';
        out += kHex[(*value)[i] >> 4];
        out += kHex[(*value)[i] & 0xF];
    }
    return out + ">";
}

}  // namespace fe_detail
