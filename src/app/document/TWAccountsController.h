#pragma once

#include <string>
#include <vector>

#include <QVariant>

#include "TWArrayController.h"

class TLEAccount;

// The controller of the main window's accounts list: its content is the open database's accounts,
// arranged by name (ignoring case) once the interface has loaded it. Cells answer "name" and
// whatever the balance hook gives for "balance". Holds the records without owning them: the
// document empties the content before its database closes. Main thread only.
class TWAccountsController : public TWObjectArrayController<TLEAccount*> {
    Q_OBJECT

public:
    using BalanceHook = std::function<QVariant(TLEAccount& account)>;

    explicit TWAccountsController(QObject* parent = nullptr);

    // Sorts by "name", ascending, ignoring case.
    void awakeFromNib();

    // The first selected account, or none.
    TLEAccount* selectedAccount() const;
    // Selects exactly that account (nothing when it is not listed, or none).
    void selectAccount(TLEAccount* account);

    void setBalanceHook(BalanceHook hook) { m_balanceHook = std::move(hook); }

private:
    QVariant valueFor(TLEAccount& account, const std::string& key) const;

    BalanceHook m_balanceHook;
};
