#pragma once

#include <optional>
#include <string>

#include "TLMoneyCurrency.h"

// A currency for formatter tests, without a database.
class TWTestCurrency : public TLMoneyCurrency {
public:
    explicit TWTestCurrency(std::optional<std::string> symbol, int id = 2) : m_symbol(std::move(symbol)), m_id(id) {}
    const std::optional<std::string>& symbol() const override { return m_symbol; }
    int currencyId() const override { return m_id; }
    double conversion() const override { return 1.0; }
    bool isBase() const override { return false; }

private:
    std::optional<std::string> m_symbol;
    int m_id;
};
