/*
 * Orders two cell values by trying the most specific reading first: emptiness, dates, numbers,
 * booleans, then text. A pair that shares none of the typed readings is compared as strings, and
 * only there does the comparison mode matter.
 */
#include "TWSortDescriptor.h"

#include "TWMetaTypes.h"

int TWSortDescriptor::compareValues(const QVariant& a, const QVariant& b, Comparison comparison)
{
    bool aEmpty = !a.isValid() || a.isNull();
    bool bEmpty = !b.isValid() || b.isNull();
    // Two empty values tie; otherwise the empty one comes first.
    if (aEmpty || bEmpty) return aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);

    if (a.metaType() == QMetaType::fromType<fe::Date>() && b.metaType() == QMetaType::fromType<fe::Date>()) {
        auto order = a.value<fe::Date>() <=> b.value<fe::Date>();
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    std::optional<fe::Decimal> x = TWDecimalFromVariant(a);
    std::optional<fe::Decimal> y = TWDecimalFromVariant(b);
    if (x && y) {
        auto order = *x <=> *y;
        // NaN has no order against numbers, so it gets a fixed place: equal to another NaN and
        // before every number, which gives sorting a consistent answer.
        if (order == std::partial_ordering::unordered) return x->isNaN() == y->isNaN() ? 0 : (x->isNaN() ? -1 : 1);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool) return int(a.toBool()) - int(b.toBool());
    QString s = a.toString();
    QString t = b.toString();
    switch (comparison) {
    case Comparison::Compare: return s.compare(t, Qt::CaseSensitive);
    case Comparison::CaseInsensitiveCompare: return s.compare(t, Qt::CaseInsensitive);
    case Comparison::LocalizedCaseInsensitiveCompare: return s.toCaseFolded().localeAwareCompare(t.toCaseFolded());
    }
    return 0;
}
