/*
 * Holds copies of two register balances and picks what to show by index. Construction, both
 * notifications and a change of account lead to updateBalances, which refreshes the copies, while
 * setIndex changes only the choice between them. The online balance is not copied but read from
 * the account at each request.
 */
#include "TLBalanceManager.h"

#include "FeException.h"
#include "FeNotificationCenter.h"
#include "TLEAccount.h"
#include "TLECurrency.h"
#include "TLRegister.h"

namespace {
constexpr const char kBalanceKey[] = "balance";
}

TLBalanceManager::TLBalanceManager(TLRegister* reg, TLEAccount* account) : m_register(reg), m_account(account)
{
    FE_ASSERT(reg != nullptr, "a balance display needs a register");
    // The callbacks capture this, so the observer tokens are kept as members and last as long as
    // the manager.
    m_balancesObserver = reg->addBalancesObserver([this](const fe::Notification&) { balancesChanged(); });
    m_baseCurrencyObserver = fe::NotificationCenter::defaultCenter().addObserver(
        TLBaseCurrencyChangedNotification, nullptr, [this](const fe::Notification&) { baseCurrencyChanged(); });
    updateBalances();
}

TLBalanceManager::~TLBalanceManager() = default;

void TLBalanceManager::setAccount(TLEAccount* account)
{
    if (m_account.get() == account) return;
    m_account = account;
    updateBalances();
}

void TLBalanceManager::setIndex(int index)
{
    if (index == m_index) return;
    // The new index belongs between the two calls: an observer told of the coming change can still
    // read the old balance, and one told afterwards reads the new.
    willChangeValueForKey(kBalanceKey);
    m_index = index;
    didChangeValueForKey(kBalanceKey);
}

void TLBalanceManager::updateBalances()
{
    // Announced on every refresh, even when the amounts turn out equal. Both copies are replaced
    // inside one pair of calls, so observers hear of a single change.
    willChangeValueForKey(kBalanceKey);
    if (TLEAccount* account = m_account.get()) {
        m_allTransactions = m_register->balanceForAccount(*account);
        m_clearedTransactions = m_register->clearedBalanceForAccount(*account);
    } else {
        m_allTransactions = m_register->masterBalanceAsMoney();
        m_clearedTransactions = m_register->masterClearedBalanceAsMoney();
    }
    didChangeValueForKey(kBalanceKey);
}

std::optional<TLMoney> TLBalanceManager::balanceAsMoney() const
{
    switch (m_index) {
    case 2: {
        // Without an account this is zero in the base currency.
        TLEAccount* account = m_account.get();
        return TLMoney::moneyWithAmount(account ? account->currentOnlineEndingBalance() : 0.0,
                                        account ? account->currency() : nullptr);
    }
    case 1: return m_clearedTransactions;
    default: return m_allTransactions;
    }
}

std::optional<TLStyledValue> TLBalanceManager::balance() const
{
    std::optional<TLMoney> money = balanceAsMoney();
    // A missing balance stays missing, and valueForKey passes it on as a null value, not as zero.
    if (!money) return std::nullopt;
    return money->styledValue();
}

fe::Value TLBalanceManager::valueForKey(const std::string& key) const
{
    if (key == kBalanceKey) {
        std::optional<TLStyledValue> shown = balance();
        return shown ? fe::Value(shown->text) : fe::Value();
    }
    if (key == "index") return m_index;
    // An unknown key raises instead of returning null, so null keeps its one meaning: no balance
    // to show.
    FE_RAISE_INCONSISTENCY("TLBalanceManager has no key %s", key.c_str());
}

void TLBalanceManager::setValueForKey(const fe::Value& value, const std::string& key)
{
    if (key == "index") {
        // Goes through setIndex, so the change is announced under "balance" and a repeated index
        // is ignored.
        setIndex(value.toInt());
        return;
    }
    // "balance" also ends here, since it is derived and cannot be set.
    FE_RAISE_INCONSISTENCY("TLBalanceManager cannot set the key %s", key.c_str());
}
