#include "TLECurrency.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "FeError.h"
#include "FeException.h"
#include "FeLocalized.h"
#include "FeLog.h"
#include "FeNotificationCenter.h"
#include "FeResources.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "TLEAccount.h"
#include "TLESetting.h"
#include "TLETransaction.h"

namespace {

constexpr const char kBaseCurrencyIdKey[] = "baseCurrencyId";
constexpr const char kBaseCurrencyIdPlainKey[] = "baseCurrencyIdPlain";
constexpr int kDuplicateCleanUpThreshold = 42;

// The base id costs a query and an unarchiving; every money without a currency asks for it when
// formatted. Kept for one connection, dropped by setBaseCurrencyId.
struct BaseIdCache {
    std::weak_ptr<FeSqlite> database;
    int id = 0;
    bool valid = false;
};
BaseIdCache sBaseId;

std::shared_ptr<FeSqlite> defaultDatabase()
{
    std::shared_ptr<FeSqlite> db = FeSqlite::defaultDatabase();
    FE_ASSERT(db != nullptr, "default database not set");
    return db;
}

bool sameConnection(const std::weak_ptr<FeSqlite>& a, const std::shared_ptr<FeSqlite>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

void dropBaseIdCache() { sBaseId = BaseIdCache(); }

// Currencies whose unusable rate was already reported, by currency id: a register recomputation
// converts every transaction, and one line per currency says enough.
std::set<int> sReportedRates;

bool isFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void fill(fe::Error* error, int code, const char* text)
{
    if (error) *error = fe::Error{fe::kValidationErrorDomain, code, fe::localized(text)};
}

}  // namespace

void TLECurrency::loadDefaults()
{
    FE_ASSERT(isFolder(fe::resourceFolder()), "Can't find bundle for class");
    loadDefaults(fe::resourcePath("currencies.plist"));
}

void TLECurrency::loadDefaults(const std::string& path)
{
    FE_ASSERT(isFile(path), "Can't find path to default accounts");
    FeBase::load(entityTable(), path);
}

int TLECurrency::baseCurrencyId()
{
    const std::shared_ptr<FeSqlite> db = defaultDatabase();
    if (sBaseId.valid && sameConnection(sBaseId.database, db)) return sBaseId.id;
    const int stored = TLESetting::intValueForName(kBaseCurrencyIdKey);
    sBaseId = BaseIdCache{db, stored == 0 ? 1 : stored, true};
    return sBaseId.id;
}

void TLECurrency::setBaseCurrencyId(int currencyId)
{
    writeBaseCurrencyId(currencyId);
    fe::NotificationCenter::defaultCenter().post(TLBaseCurrencyChangedNotification);
}

void TLECurrency::writeBaseCurrencyId(int currencyId)
{
    // Dropped before and after: a failed write must not leave the old id cached either.
    dropBaseIdCache();
    struct Drop {
        ~Drop() { dropBaseIdCache(); }
    } drop;
    const std::shared_ptr<FeSqlite> db = defaultDatabase();
    FeWriteScope scope(db);
    TLESetting::setIntValue(currencyId, kBaseCurrencyIdKey);
    // The handheld reads this one without an archiver: the digits alone, no terminator.
    const std::string digits = fe::format("%d", currencyId);
    TLESetting::setValue(fe::Data(digits.begin(), digits.end()), kBaseCurrencyIdPlainKey);
    scope.release();
}

TLECurrency* TLECurrency::baseCurrency()
{
    if (TLECurrency* base = findFirstByCurrencyId(baseCurrencyId())) return base;
    if (TLECurrency* dollar = findFirstBySymbol("$")) return dollar;
    const std::vector<TLECurrency*> all = currencies();
    return all.empty() ? nullptr : all.front();
}

int TLECurrency::getNextFreeCurrencyId()
{
    std::set<int64_t> inUse;
    int64_t largest = 0;
    int live = 0;
    for (const TLECurrency* currency : currenciesWithDeleted()) {
        if (currency->isDeleted()) continue;
        ++live;
        inUse.insert(currency->currencyId());
        largest = std::max<int64_t>(largest, currency->currencyId());
    }
    if (live >= kMaxCurrencyId) return 0;
    if (largest + 1 <= kMaxCurrencyId) return static_cast<int>(largest + 1);
    // Ids above the limit count for the largest but are never handed out.
    for (int id = 1; id < kMaxCurrencyId; ++id) {
        if (inUse.count(id) == 0) return id;
    }
    return 0;
}

TLECurrency* TLECurrency::createWithFreeCurrencyId()
{
    const int id = getNextFreeCurrencyId();
    if (id == 0) return nullptr;
    TLECurrency* currency = create();
    currency->setCurrencyId(id);
    return currency;
}

void TLECurrency::removeDupCurrency(TLECurrency* currency)
{
    FE_ASSERT(currency != nullptr, "currency != nil");
    const std::shared_ptr<FeSqlite> db = defaultDatabase();
    FeTransaction transaction(db);
    std::vector<int64_t> removed = removeDuplicateRows(*db, *currency);
    transaction.commit();
    followRemovedDuplicates(removed, currency);
}

void TLECurrency::removeDupCurrencies()
{
    const std::vector<TLECurrency*> live = currencies();
    if (live.size() <= static_cast<size_t>(kDuplicateCleanUpThreshold)) return;
    const std::shared_ptr<FeSqlite> db = defaultDatabase();
    std::vector<std::pair<std::vector<int64_t>, TLECurrency*>> removed;
    FeTransaction transaction(db);
    for (size_t i = 0; i < static_cast<size_t>(kDuplicateCleanUpThreshold); ++i)
        removed.emplace_back(removeDuplicateRows(*db, *live[i]), live[i]);
    transaction.commit();
    for (const auto& [rows, kept] : removed) followRemovedDuplicates(rows, kept);
}

std::vector<int64_t> TLECurrency::removeDuplicateRows(FeSqlite& db, TLECurrency& kept)
{
    // The copies are the later rows of the same id and symbol. Accounts and transactions that use
    // a copy are moved to the kept row first, so that no link is left pointing at a missing row;
    // their change flags stay as they are, since the currency they use (its currencyId) is the same.
    static const std::string kCopies =
        "SELECT identifier FROM currencies WHERE identifier > ?4 AND currency_id = ?2 AND symbol LIKE ?3 ESCAPE '\\'";
    static const std::string kMoves[] = {
        "UPDATE accounts SET currency_id = ?4 WHERE currency_id IN (" + kCopies + ")",
        "UPDATE transactions SET original_currency_id = ?4 WHERE original_currency_id IN (" + kCopies + ")",
    };
    auto run = [&](const std::string& sql) {
        std::unique_ptr<FeSqliteStatement> statement = db.statement(sql);
        statement->bindInt64(kept.identifier(), 4);
        statement->bindInt(kept.currencyId(), 2);
        // A currency without symbol binds NULL, which matches no row.
        if (kept.symbol()) statement->bindText(FeEntityTable::escapeLike(*kept.symbol()), 3);
        return statement->execute();
    };

    std::vector<int64_t> copies;
    for (const std::vector<std::string>& row : run(kCopies)) copies.push_back(std::stoll(row.at(0)));
    if (copies.empty()) return copies;
    for (const std::string& sql : kMoves) run(sql);
    run(kRemoveDuplicatesSql);
    // A loaded copy must never write its row back.
    FeIdentityMap& loaded = db.existingObjectsForEntity(entityTable().name());
    for (int64_t identifier : copies) {
        if (FeBase* copy = loaded.find(identifier)) copy->remove();
    }
    return copies;
}

void TLECurrency::followRemovedDuplicates(const std::vector<int64_t>& copies, TLECurrency* kept)
{
    if (copies.empty()) return;
    const std::set<int64_t> removed(copies.begin(), copies.end());
    auto follow = [&](const FeEntityTable& table, const char* key) {
        const FeField& field = table.field(key);
        const std::shared_ptr<FeSqlite> db = defaultDatabase();
        std::vector<FeBase*> records = db->existingObjectsForEntity(table.name()).records();
        for (FeBase* record : db->newObjectsForEntity(table.name()).records()) records.push_back(record);
        for (FeBase* record : records) {
            auto& entity = static_cast<FeTableEntity&>(*record);
            const FeTableEntity* target = field.linkGet(entity);
            // Set directly, like a link read from its row: the column already holds the kept row.
            if (target != nullptr && removed.count(target->identifier()) != 0) field.linkAssign(entity, kept);
        }
    };
    follow(TLEAccount::entityTable(), "currency");
    follow(TLETransaction::entityTable(), "originalCurrency");
}

bool TLECurrency::isBase() const { return m_currencyId == baseCurrencyId(); }

double TLECurrency::effectiveConversion() const
{
    if (isBase()) return 1.0;
    if (std::isfinite(m_conversion) && m_conversion > 0) return m_conversion;
    // A zero rate would make the decimal division fail, and a negative one flip every sign.
    if (sReportedRates.insert(m_currencyId).second) {
        fe::logWarning(fe::format("Currency %d has the unusable conversion rate %g; converting it at 1.0", m_currencyId,
                                  m_conversion));
    }
    return 1.0;
}

void TLECurrency::becomeBase()
{
    const std::shared_ptr<FeSqlite> db = defaultDatabase();
    // Rates are against the base: re-expressing them against this currency keeps every conversion
    // as it was, where leaving them would silently change every amount shown in the base currency.
    const double oldRate = effectiveConversion();
    std::vector<std::pair<TLECurrency*, double>> rates;
    for (TLECurrency* other : currenciesWithDeleted()) {
        if (other != this) rates.emplace_back(other, other->effectiveConversion() / oldRate);
    }
    {
        struct Drop {
            ~Drop() { dropBaseIdCache(); }
        } drop;
        FeTransaction transaction(db);
        for (const auto& [other, rate] : rates) {
            other->setConversion(rate);
            other->save();
        }
        setConversion(1.0);
        save();
        writeBaseCurrencyId(m_currencyId);
        transaction.commit();
    }
    fe::NotificationCenter::defaultCenter().post(TLBaseCurrencyChangedNotification);
}

bool TLECurrency::validateSymbol(const std::optional<std::string>& symbol, fe::Error* error) const
{
    if (!symbol || symbol == m_symbol) return true;
    const TLECurrency* found = findFirstBySymbol(*symbol);
    if (found == nullptr || found->currencyId() == m_currencyId) return true;
    fill(error, 1, "A currency with that symbol already exists.");
    return false;
}

bool TLECurrency::validateConversion(const std::optional<double>& conversion, fe::Error* error) const
{
    if (!conversion) return true;
    if (isBase()) {
        // Compared in single precision, so that a rate typed as 1.00000001 still counts as 1.0.
        if (static_cast<float>(*conversion) == 1.0f) return true;
        fill(error, 2, "The conversion rate of the base currency must be 1.0.");
        return false;
    }
    if (std::isfinite(*conversion) && *conversion > 0) return true;
    fill(error, 2, "The conversion rate must be greater than 0.");
    return false;
}
