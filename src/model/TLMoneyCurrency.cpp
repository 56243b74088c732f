/*
 * Hands out the base currency by asking an installed callback, or null without one.
 */
#include "TLMoneyCurrency.h"

namespace {
std::function<TLMoneyCurrency*()> sProvider;
}

TLMoneyCurrency* TLMoneyCurrency::baseCurrency() { return sProvider ? sProvider() : nullptr; }

void TLMoneyCurrency::setBaseCurrencyProvider(std::function<TLMoneyCurrency*()> provider) { sProvider = std::move(provider); }
