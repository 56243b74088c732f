/*
 * Gives the accounts list its cell values, its order by name and access to a single selected
 * account.
 */
#include "TWAccountsController.h"

#include "TLEAccount.h"

// The base receives a function that captures this before m_balanceHook is constructed, so it must
// not be called during construction.
TWAccountsController::TWAccountsController(QObject* parent)
    : TWObjectArrayController<TLEAccount*>(
          [this](TLEAccount* const& account, const std::string& key) { return valueFor(*account, key); }, {}, parent)
{
}

void TWAccountsController::awakeFromNib()
{
    setSortDescriptors({{"name", true, TWSortDescriptor::Comparison::CaseInsensitiveCompare}});
}

TLEAccount* TWAccountsController::selectedAccount() const
{
    const std::vector<int>& selection = selectionIndexes();
    if (selection.empty()) return nullptr;
    // Selection indexes count rows as arranged, so they are looked up in the sorted list, not the
    // content.
    return arrangedObjects()[static_cast<size_t>(selection.front())];
}

void TWAccountsController::selectAccount(TLEAccount* account)
{
    setSelectedObjects(account ? std::vector<TLEAccount*>{account} : std::vector<TLEAccount*>{});
}

QVariant TWAccountsController::valueFor(TLEAccount& account, const std::string& key) const
{
    if (key == "name") return QString::fromStdString(account.name().value_or(std::string()));
    // Without a hook, "balance" gives an empty value, like an unknown key.
    if (key == "balance" && m_balanceHook) return m_balanceHook(account);
    return {};
}
