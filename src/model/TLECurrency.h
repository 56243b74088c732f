#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"

// A currency with its rate against the base currency. Stored in table currencies; no UID (copies
// of the database match currencies by currencyId).
//
// Records belong to the default connection's identity map (see FeBase); links never own their
// targets. Main thread only.
class TLECurrency : public FeEntity<TLECurrency> {
public:
    static const FeEntityTable& entityTable();

    // Non-deleted records / all records, in identifier order.
    static std::vector<TLECurrency*> currencies() { return findAll(); }
    static std::vector<TLECurrency*> currenciesWithDeleted() { return findAllWithDeleted(); }
    // ASCII case is ignored; wildcard characters match only themselves.
    static std::vector<TLECurrency*> findAllBySymbol(const std::string& value) { return findAllBy("symbol", value); }
    static std::vector<TLECurrency*> findAllWithDeletedBySymbol(const std::string& value) { return findAllWithDeletedBy("symbol", value); }
    static TLECurrency* findFirstBySymbol(const std::string& value) { return findFirstBy("symbol", value); }
    static std::vector<TLECurrency*> findAllByCurrencyId(int value) { return findAllBy("currencyId", value); }
    static std::vector<TLECurrency*> findAllWithDeletedByCurrencyId(int value) { return findAllWithDeletedBy("currencyId", value); }
    static TLECurrency* findFirstByCurrencyId(int value) { return findFirstBy("currencyId", value); }

    // Shown before amounts, e.g. "$".
    const std::optional<std::string>& symbol() const { return m_symbol; }
    void setSymbol(std::optional<std::string> symbol) { changeField(m_symbol, std::move(symbol), "symbol"); }
    // The currency's own number (1 to 250), the same in every copy of the database.
    int currencyId() const { return m_currencyId; }
    void setCurrencyId(int currencyId) { changeField(m_currencyId, currencyId, "currencyId"); }
    // Units of this currency worth one unit of the base currency; 1.0 for the base currency.
    double conversion() const { return m_conversion; }
    void setConversion(double conversion) { changeField(m_conversion, conversion, "conversion"); }

    // Negative, zero or positive as this record sorts before, with or after `other`.
    int compareByCurrencyId(const TLECurrency& other) const { return compareByKey("currencyId", other); }

    // The entity's rules follow here, defined in TLECurrencyLogic.cpp.

private:
    friend class FeEntity<TLECurrency>;
    TLECurrency() = default;

    std::optional<std::string> m_symbol;
    int m_currencyId = 0;
    double m_conversion = 0.0;
};
