#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "FeSqlite.h"
#include "TLECurrency.h"
#include "TLEMigrationHandler.h"

// A saved currency for formatter tests. Without a default database it opens a private in-memory
// one, makes it the default while it lives and empties the slot afterwards; later test currencies
// join the open one. Not the base currency unless its id is 1.
class TWTestCurrency {
public:
    explicit TWTestCurrency(std::optional<std::string> symbol, int id = 2)
    {
        if (!FeSqlite::defaultDatabase()) {
            m_ownDatabase = FeSqlite::open(":memory:");
            FeSqlite::setDefaultDatabase(m_ownDatabase);
            if (!TLEMigrationHandler::migrate(nullptr, {})) throw std::runtime_error("migration failed");
        }
        m_currency = TLECurrency::create({{"currencyId", id}, {"conversion", 1.0}});
        m_currency->setSymbol(std::move(symbol));
        m_currency->save();
    }
    ~TWTestCurrency()
    {
        if (m_ownDatabase) FeSqlite::setDefaultDatabase(nullptr);
    }
    TWTestCurrency(const TWTestCurrency&) = delete;
    TWTestCurrency& operator=(const TWTestCurrency&) = delete;

    TLECurrency* get() const { return m_currency; }

private:
    std::shared_ptr<FeSqlite> m_ownDatabase;
    TLECurrency* m_currency = nullptr;
};
