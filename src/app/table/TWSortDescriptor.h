#pragma once

#include <string>
#include <vector>

#include <QVariant>

// One sort key of a list: the key whose values are compared, the direction and the comparison.
// Numbers (fe::Decimal and plain ones) compare by value, dates by instant, texts as the
// comparison says; an empty value sorts before every other.
struct TWSortDescriptor {
    enum class Comparison { Compare, CaseInsensitiveCompare, LocalizedCaseInsensitiveCompare };

    std::string key;
    bool ascending = true;
    Comparison comparison = Comparison::Compare;

    // <0, 0 or >0 for a before, with or after b, in ascending order.
    static int compareValues(const QVariant& a, const QVariant& b, Comparison comparison);
    int compare(const QVariant& a, const QVariant& b) const
    {
        int order = compareValues(a, b, comparison);
        return ascending ? order : -order;
    }
    TWSortDescriptor reversed() const { return {key, !ascending, comparison}; }
    bool operator==(const TWSortDescriptor&) const = default;
};

using TWSortDescriptors = std::vector<TWSortDescriptor>;
