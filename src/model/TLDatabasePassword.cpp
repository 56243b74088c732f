#include "TLDatabasePassword.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "FeBase.h"
#include "FeException.h"
#include "FeEntityTable.h"
#include "FeIdentityMap.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeSqliteException.h"
#include "FeSqliteStatement.h"
#include "FeTransaction.h"
#include "FeWriteScope.h"
#include "TLCleanse.h"
#include "TLEAccount.h"
#include "TLESetting.h"
#include "TLOnlineLogin.h"

namespace {

constexpr char kPasswordCribText[] = "Tellomar database password: check value.";
static_assert(sizeof kPasswordCribText - 1 == TLDatabasePassword::kCribLength);
static_assert((sizeof kPasswordCribText - 1) % TLBlowfishContext::kBlockLength == 0);

// Both are secrets: the lengths are not, the bytes are compared in constant time.
bool sameCrib(const fe::Data& a, const fe::Data& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

using StoredCrib = TLDatabasePassword::StoredCrib;

StoredCrib unreadable(std::string reason)
{
    StoredCrib result;
    result.state = StoredCrib::State::Unreadable;
    result.reason = std::move(reason);
    return result;
}

// The default database's crib, none without a password.
std::optional<fe::Data> defaultCrib() { return TLESetting::valueForName(TLDatabasePassword::kPasswordCribName); }

// A crib read only to be compared, wiped however the comparison ends.
class WipedCrib {
public:
    explicit WipedCrib(std::optional<fe::Data> crib) : m_crib(std::move(crib)) {}
    ~WipedCrib()
    {
        if (m_crib) TLCleanse(*m_crib);
    }
    WipedCrib(const WipedCrib&) = delete;
    WipedCrib& operator=(const WipedCrib&) = delete;
    const std::optional<fe::Data>& crib() const { return m_crib; }

private:
    std::optional<fe::Data> m_crib;
};

// The settings made but never inserted, which a rolled-back transaction leaves behind.
std::vector<const FeBase*> unsavedSettings()
{
    std::vector<FeBase*> records = TLESetting::newObjects().records();
    return std::vector<const FeBase*>(records.begin(), records.end());
}

// After a rolled-back first password the crib's setting, inserted inside the transaction, is back
// in the new-record set, unsaved: a later save of every setting would set the password that
// failed. It is dropped instead, so that memory holds what the file holds: no crib. Settings left
// unsaved before the transaction are not touched.
void dropUnsavedCribs(const std::vector<const FeBase*>& before)
{
    FeNewObjectSet& unsaved = TLESetting::newObjects();
    for (FeBase* record : unsaved.records()) {
        if (std::find(before.begin(), before.end(), record) != before.end()) continue;
        if (static_cast<TLESetting*>(record)->name() != std::string(TLDatabasePassword::kPasswordCribName)) continue;
        unsaved.take(record);
    }
}

// A record whose own write failed keeps the values it was given (the rollback re-reads only what
// was written): read its row again, so that memory holds what the file holds. Runs on the way out
// of a failure, whose exception is the one to raise.
void rereadAccount(FeSqlite& database, TLEAccount& account) noexcept
{
    try {
        const FeEntityTable& table = TLEAccount::entityTable();
        auto statement = database.statement(table.findSql());
        statement->bindInt64(account.identifier(), table.identifierParameter());
        statement->mapResults<TLEAccount>();
    } catch (const std::exception& e) {
        fe::logError(fe::format("re-reading account %lld after a failed write: %s",
                                static_cast<long long>(account.identifier()), e.what()));
    }
}

void rereadCrib() noexcept
{
    try {
        TLESetting::findFirstByName(TLDatabasePassword::kPasswordCribName);
    } catch (const std::exception& e) {
        fe::logError(fe::format("re-reading the password setting after a failed write: %s", e.what()));
    }
}

}  // namespace

TLDatabasePassword::StoredCrib::~StoredCrib()
{
    if (crib) TLCleanse(*crib);
}

const std::string_view TLDatabasePassword::kPasswordCrib(kPasswordCribText, kCribLength);

fe::Data TLDatabasePassword::cribForContext(const TLBlowfishContext& context)
{
    return context.encrypt(fe::Data(kPasswordCrib.begin(), kPasswordCrib.end()));
}

bool TLDatabasePassword::checkPasswordAgainstCrib(std::string_view password, const std::optional<fe::Data>& crib)
{
    return verifiedContext(password, crib).has_value();
}

std::optional<TLBlowfishContextPtr> TLDatabasePassword::verifiedContext(std::string_view password,
                                                                       const std::optional<fe::Data>& crib)
{
    if (!crib) {
        if (password.empty()) return TLBlowfishContextPtr();
        return std::nullopt;
    }
    TLBlowfishContextPtr context = TLBlowfishContext::create(password);
    if (!context || !contextMatchesCrib(context, crib)) return std::nullopt;
    return context;
}

bool TLDatabasePassword::contextMatchesCrib(const TLBlowfishContextPtr& context, const std::optional<fe::Data>& crib)
{
    if (!context || !crib) return !context && !crib;
    fe::Data made = cribForContext(*context);
    const bool matches = sameCrib(made, *crib);
    TLCleanse(made);
    return matches;
}

StoredCrib TLDatabasePassword::passwordCrib(const std::string& path, int busyTimeoutMilliseconds)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) return unreadable(error.message());
    if (!exists) return StoredCrib();
    std::shared_ptr<FeSqlite> database;
    try {
        database = FeSqlite::openReadOnly(path, busyTimeoutMilliseconds);
    } catch (const FeSqliteException& e) {
        return unreadable(e.what());
    }
    return passwordCrib(database);
}

StoredCrib TLDatabasePassword::passwordCrib(const std::shared_ptr<FeSqlite>& database)
{
    FE_ASSERT(database != nullptr, "default database not set");
    StoredCrib result;
    try {
        // Asked first, so that a missing table reads as no password while every other failure
        // of the look-up (not a database, locked, I/O) stays a failure.
        const int tables =
            database->statement("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'")
                ->executeSingleIntegerResult();
        if (tables == 0) return result;
        result.crib = TLESetting::valueForName(kPasswordCribName, database);
    } catch (const FeSqliteException& e) {
        return unreadable(e.what());
    }
    if (result.crib) result.state = StoredCrib::State::Crib;
    return result;
}

bool TLDatabasePassword::hasPassword() { return WipedCrib(defaultCrib()).crib().has_value(); }

std::optional<TLBlowfishContextPtr> TLDatabasePassword::checkPassword(std::string_view password)
{
    const WipedCrib crib(defaultCrib());
    return verifiedContext(password, crib.crib());
}

TLBlowfishContextPtr TLDatabasePassword::setPassword(std::string_view password, const TLBlowfishContextPtr& verifiedOldContext)
{
    std::shared_ptr<FeSqlite> database = FeSqlite::defaultDatabase();
    FE_ASSERT(database != nullptr, "default database not set");
    {
        const WipedCrib crib(defaultCrib());
        FE_ASSERT(contextMatchesCrib(verifiedOldContext, crib.crib()),
                  "The old context given to setPassword is not the database's");
    }
    TLBlowfishContextPtr context = TLBlowfishContext::create(password);
    std::optional<fe::Data> crib;
    if (context) crib = cribForContext(*context);
    const std::vector<const FeBase*> unsavedBefore = unsavedSettings();
    try {
        FeTransaction transaction(database);
        TLESetting::setValue(std::move(crib), kPasswordCribName);
        reencipherLogins(verifiedOldContext, context);
        transaction.commit();
    } catch (...) {
        // The transaction has rolled back and re-read what it wrote. Left over in memory are a
        // crib it inserted, and the new bytes of a crib whose own write failed.
        dropUnsavedCribs(unsavedBefore);
        rereadCrib();
        throw;
    }
    return context;
}

void TLDatabasePassword::reencipherLogins(const TLBlowfishContextPtr& from, const TLBlowfishContextPtr& to)
{
    std::shared_ptr<FeSqlite> database = FeSqlite::defaultDatabase();
    FE_ASSERT(database != nullptr, "default database not set");
    TLEAccount* writing = nullptr;
    try {
        FeWriteScope scope(database);
        // Soft-deleted accounts too: they can be undeleted, and their logins must not stay under a
        // key nobody knows any more.
        for (TLEAccount* account : TLEAccount::accountsWithDeleted()) {
            std::optional<TLOnlineLogin> login = account->login(from);
            if (!login) continue;
            writing = account;
            account->setLogin(*login, to);
            account->save();
        }
        writing = nullptr;
        scope.release();
    } catch (...) {
        if (writing) rereadAccount(*database, *writing);
        throw;
    }
}
