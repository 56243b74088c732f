#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FeEntity.h"
#include "FeError.h"

// Posted on the default centre, with no object, when the base currency changes.
inline constexpr const char TLBaseCurrencyChangedNotification[] = "baseCurrencyChanged";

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

    // The largest currencyId handed out.
    static constexpr int kMaxCurrencyId = 250;
    // Later rows of a currency's id and symbol; ?3 is the symbol escaped for LIKE.
    static constexpr const char kRemoveDuplicatesSql[] =
        "DELETE FROM currencies WHERE identifier > ?4 AND currency_id = ?2 AND symbol LIKE ?3 ESCAPE '\\'";

    // Seeds a new database from the resource "currencies.plist" (or the given file): an array of
    // dictionaries of "symbol", "currencyId" and "conversion", each saved in order. A missing
    // resource folder fails the assertion "Can't find bundle for class", a missing file "Can't find
    // path to default accounts".
    static void loadDefaults();
    static void loadDefaults(const std::string& path);

    // The setting "baseCurrencyId"; missing or 0 reads as 1. Cached for the default connection:
    // every write of the setting must go through setBaseCurrencyId (or becomeBase), which drops it,
    // as does a new default connection.
    static int baseCurrencyId();
    // Writes "baseCurrencyId" (an integer archive) and "baseCurrencyIdPlain" (the digits as raw
    // bytes, for the handheld), both or neither, then posts "baseCurrencyChanged" on the default
    // centre with no object.
    static void setBaseCurrencyId(int currencyId);
    // The first non-deleted currency of the base id; else the first whose symbol is "$"; else the
    // first currency; none without currencies.
    static TLECurrency* baseCurrency();

    // The currencyId for a new currency: the largest in use plus one while that is at most 250,
    // else the smallest free id below 250; 0 when none is free (or 250 currencies exist). Ids of
    // deleted currencies are free.
    static int getNextFreeCurrencyId();
    static bool canAddCurrency() { return getNextFreeCurrencyId() != 0; }
    // A new unsaved currency with a free currencyId; none when no id is free.
    static TLECurrency* createWithFreeCurrencyId();

    // Hard-deletes the later copies of `currency` (rows of a larger identifier, the same currencyId
    // and the same symbol, ASCII case ignored) in one transaction. Accounts and transactions that
    // used a copy use `currency` afterwards, in the file and in memory. Opens its own transaction:
    // not to be called inside one.
    static void removeDupCurrency(TLECurrency* currency);
    // The clean-up at every opening: above 42 non-deleted currencies, removeDupCurrency for each of
    // the first 42 in identifier order, all in one transaction.
    static void removeDupCurrencies();

    // Whether currencyId is the base currency's.
    bool isBase() const;
    // The rate that conversions use: 1.0 for the base currency whatever it has stored, and 1.0 for
    // a stored rate that is not a positive finite number (logged once per currencyId).
    double effectiveConversion() const;
    // Makes this currency the base: in one transaction every other rate is divided by this
    // currency's old rate (so every conversion gives what it gave before), this rate becomes 1.0,
    // the records are saved and the base id is written; then "baseCurrencyChanged" is posted. On a
    // failure nothing is written, the records are as in the file and nothing is posted.
    void becomeBase();

    // Validation of a proposed value of "symbol" / "conversion" (none is accepted): false with an
    // error in the domain "com.quenvik.errors" when refused. A symbol another currency has (ASCII
    // case ignored) is code 1; a base rate other than 1.0 (in single precision) and a rate that is
    // not a positive finite number are code 2.
    bool validateSymbol(const std::optional<std::string>& symbol, fe::Error* error) const;
    bool validateConversion(const std::optional<double>& conversion, fe::Error* error) const;

    // The list editors' tag of a currency.
    int tag() const { return m_currencyId; }

private:
    friend class FeEntity<TLECurrency>;
    TLECurrency() = default;

    static void writeBaseCurrencyId(int currencyId);
    // The statements of removeDupCurrency inside an open transaction; answers the removed rows.
    static std::vector<int64_t> removeDuplicateRows(FeSqlite& database, TLECurrency& kept);
    // Points the loaded accounts and transactions that used a removed copy at the kept currency.
    static void followRemovedDuplicates(const std::vector<int64_t>& copies, TLECurrency* kept);

    std::optional<std::string> m_symbol;
    int m_currencyId = 0;
    double m_conversion = 0.0;
};
