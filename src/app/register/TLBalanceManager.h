#pragma once

#include <optional>
#include <string>

#include "FeLink.h"
#include "FeObservable.h"
#include "FeObserverToken.h"
#include "TLMoney.h"
#include "TWKeyValueCoding.h"

class TLEAccount;
class TLRegister;

// One balance display: the balance of all transactions, the cleared balance or the online ending
// balance (index 0, 1, 2) of one account, or of all accounts (the master balances) without one. It
// follows the register's "register.balancesChanged" and "baseCurrencyChanged", and announces every
// change of what it shows as a change of the key "balance" (key-value access: "balance", the text
// of the styled value or null; "index").
//
// Ownership: the register is not owned and must outlive the manager; the account is held through
// a link. The moneys are the manager's own copies. Main thread only.
class TLBalanceManager : public fe::Observable, public TWKeyValueCoding {
public:
    TLBalanceManager(TLRegister* reg, TLEAccount* account);
    ~TLBalanceManager() override;
    TLBalanceManager(const TLBalanceManager&) = delete;
    TLBalanceManager& operator=(const TLBalanceManager&) = delete;

    TLEAccount* account() const { return m_account.get(); }
    void setAccount(TLEAccount* account);
    int index() const { return m_index; }
    void setIndex(int index);

    // Copies the register's balances of the account (the master balances without one).
    void updateBalances();
    // Index 2: the account's online ending balance in its currency; 1: the cleared balance; any
    // other: the balance of all transactions. None when the register has no balance of the account.
    std::optional<TLMoney> balanceAsMoney() const;
    // The styled value of balanceAsMoney.
    std::optional<TLStyledValue> balance() const;

    // Notification handlers.
    void balancesChanged() { updateBalances(); }
    void baseCurrencyChanged() { updateBalances(); }

    // TWKeyValueCoding: "balance" (read-only) and "index".
    fe::Value valueForKey(const std::string& key) const override;
    void setValueForKey(const fe::Value& value, const std::string& key) override;

private:
    TLRegister* m_register;
    FeLink<TLEAccount> m_account;
    std::optional<TLMoney> m_clearedTransactions;
    std::optional<TLMoney> m_allTransactions;
    int m_index = 0;

    fe::ObserverToken m_balancesObserver;
    fe::ObserverToken m_baseCurrencyObserver;
};
