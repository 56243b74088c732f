/*
 * Maps currency records to the table currencies, built on the first call and shared afterwards.
 */
#include "TLECurrency.h"

#include "TLSchema.h"

const FeEntityTable& TLECurrency::entityTable()
{
    // The first string of an attribute is the key that the finders and setters pass.
    static const FeEntityTable sTable(
        FeEntityTable::Builder("Currency", "currencies", &make)
            .identifier(4)
            .attribute<&TLECurrency::m_symbol>("symbol", "symbol", 1, FeFinder::By)
            .attribute<&TLECurrency::m_currencyId>("currencyId", "currency_id", 2, FeFinder::By)
            .attribute<&TLECurrency::m_conversion>("conversion", "conversion", 3)
            .deleted(5)
            .modified(6)
            .createTable(TLSchema::kCreateCurrencies));
    return sTable;
}
