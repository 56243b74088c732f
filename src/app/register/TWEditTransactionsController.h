#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>

#include "FeMainQueue.h"
#include "FeObserverToken.h"
#include "TLTransactionDataSource.h"
#include "TWArrayController.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class TLECategory;
class TLEClass;
class TLEAccount;
class TLEPayee;
class TLETransaction;
class TLRegister;
class TWAccountsController;
class TWTransactionSheet;

// The register's controller: it shows the rows of a TLTransactionDataSource in the register table
// (the table's selection is this controller's), follows the account selected in the accounts
// list, and holds the register's actions: add, edit, delete, the status toggle by double click,
// the search text (committed after a pause) and the status popup, and the bulk status, category,
// class and payee edits of the context menu.
//
// The data source is owned; the register, the accounts controller, the transaction sheet, the
// table and the buttons are not (outlets; the register must outlive its data source). Bulk edits
// and deletes run as bulk work (TLBulkWork): notifications off, one SQL transaction, one
// recomputation; a failure rolls every row back and raises, and the action's guard shows it.
// Main thread only.
class TWEditTransactionsController : public TWArrayController<TLETransaction*>, public TLTransactionDataSourceDelegate {
    Q_OBJECT

public:
    // The pause after the last keystroke before a search runs, in seconds.
    static constexpr double kSearchDelay = 0.3;
    // The status popup's items: their tags are the status filters.
    struct StatusFilterItem {
        const char* title;
        int tag;
    };
    static const std::vector<StatusFilterItem>& statusFilterItems();

    explicit TWEditTransactionsController(QObject* parent = nullptr);
    ~TWEditTransactionsController() override;

    // Outlets.
    void setAccountsController(TWAccountsController* accounts);
    TWAccountsController* accountsController() const { return m_accountsController; }
    void setEditOneTransactionController(TWTransactionSheet* sheet) { m_editOneTransactionController = sheet; }
    TWTransactionSheet* editOneTransactionController() const { return m_editOneTransactionController; }
    void setEditButton(QAbstractButton* button);
    void setDeleteButton(QAbstractButton* button);
    // The search field and the status popup (filled with statusFilterItems) send their changes here.
    void setSearchField(QLineEdit* field);
    void setStatusPopup(QComboBox* popup);
    // The table's target is this controller: its double action is handleDoubleClick.
    void awakeFromNib();

    TLEAccount* selectedAccount() const;
    TLRegister* registerObject() const { return m_register; }
    // A new data source on the register when it is another one (none without one); the balances of
    // the new one are followed (each change reloads the table).
    void setRegister(TLRegister* reg);
    TLTransactionDataSource* transactionDataSource() const { return m_transactionDataSource.get(); }
    void setTransactionDataSource(std::unique_ptr<TLTransactionDataSource> dataSource);

    // The register recomputes, the rows are read again, the table reloads.
    void updateTransactions();
    void updateTransactionsForAccount(TLEAccount* account);

    TLETransaction* selectedTransaction() const;
    // In row order.
    std::vector<TLETransaction*> selectedTransactions() const { return selectedObjects(); }
    // Selects the rows of those transactions that are shown (none: deselects all) and scrolls to
    // the first of them.
    void setSelectedTransactions(const std::vector<TLETransaction*>& transactions);

    // Actions.
    void add() override;
    void edit() override { editSelectedTransaction(); }
    void editSelectedTransaction();
    void remove() override;
    void handleDoubleClick();
    void toggleStatus();
    // The search text: the filter string once no keystroke came for kSearchDelay.
    void updateFilter(const QString& text);
    // The status filter of the popup's selected item.
    void updateStatusFilter(int tag);
    // Context menu: the status (a tag of 0 to 3) for every selected row; the category, class or
    // payee for every selected row that is not the twin of a split transfer.
    void setStatus(int status);
    void setCategory(TLECategory* category);
    void setTransactionClass(TLEClass* transactionClass);
    void setPayee(TLEPayee* payee);
    // Applies `apply` to every selected row in row order except the twins of split transfers,
    // saving each, as one piece of bulk work; then the rows are read again and the selection is
    // put back.
    void forEachSelectedTransaction(const std::function<void(TLETransaction&)>& apply);

    void balancesChanged();
    // TLTransactionDataSourceDelegate: the rows changed; the table reloads and the rows are sorted
    // again by the table's descriptors, which deselects all.
    void arrayChanged() override;
    void tableViewSelectionDidChange();
    // A new unsaved transaction of the selected account (one must be selected).
    TLETransaction* newObject() override;
    void editSelectedColumn() override;
    // The table's sort descriptors changed: the rows are sorted by them, no row stays selected.
    void setSortDescriptors(TWSortDescriptors descriptors) override;

    // A cell value as the table shows it.
    static QVariant variantForColumnValue(const TLColumnValue& value);
    static TLTransactionDataSource::SortDescriptor sortDescriptorFor(const TWSortDescriptor& descriptor);

private:
    // The data source's rows become this controller's content, nothing selected.
    void takeRows();
    void reloadTable();
    // Shown once per delete when a selected row is the twin of a split transfer.
    static void showSplitTransferMessage();

    QPointer<TWAccountsController> m_accountsController;
    TWTransactionSheet* m_editOneTransactionController = nullptr;
    QPointer<QAbstractButton> m_editButton;
    QPointer<QAbstractButton> m_deleteButton;
    TLRegister* m_register = nullptr;
    std::unique_ptr<TLTransactionDataSource> m_transactionDataSource;

    fe::ObserverToken m_balancesObserver;
    fe::MainQueue::DelayedTask m_pendingSearch;
    QString m_searchText;
};
