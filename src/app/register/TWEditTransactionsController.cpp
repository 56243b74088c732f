/*
 * Connects the register table to its rows and carries out the user's edits on them. The selected
 * account, the search text and the status filter go to the data source; when its rows change it
 * calls arrayChanged, which passes the table's sort descriptors back and then takes the rows as
 * this controller's content. Taking rows clears the selection, so the bulk edits remember the
 * selected transactions first and select them again at the end. Bulk edits and deletions run
 * inside a TLBulkWork that is committed after the last row. Setting or removing the register
 * creates or drops the data source.
 */
#include "TWEditTransactionsController.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "FeException.h"
#include "TLBulkWork.h"
#include "TLEAccount.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLEPayee.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLRegister.h"
#include "TWAccountsController.h"
#include "TWImageProvider.h"
#include "TWMetaTypes.h"
#include "TWTransactionSheet.h"

namespace {

TWImageProvider& registerImages()
{
    // One provider serves every data source made here. Being static, it stays alive while data
    // sources are replaced, and they are given its address.
    static TWImageProvider images;
    return images;
}

// The register's bulk work changes transactions and splits, never accounts: only those two fall
// silent, so the register hears of the end once.
TLBulkWork transactionWork() { return TLBulkWork({&TLETransaction::entityClass(), &TLESplit::entityClass()}); }

// Keeps a transaction and its splits for bulk work, so that a failure gives them back their links.
void keepWithSplits(TLBulkWork& work, TLETransaction& transaction)
{
    work.keep(&transaction);
    for (TLESplit* split : transaction.splits()) work.keep(split);
}

}  // namespace

// The tags are the values setFilterStatus expects, and differ from the positions in the popup:
// "All" is at index 0 but has tag -1, which means no filter. Use the item's tag, not its index.
const std::vector<TWEditTransactionsController::StatusFilterItem>& TWEditTransactionsController::statusFilterItems()
{
    static const std::vector<StatusFilterItem> items = {
        {"All", -1}, {"Cleared", 0}, {"Not cleared", 1}, {"Reconciled", 2}, {"Not reconciled", 3}, {"Downloaded", 4},
    };
    return items;
}

TWEditTransactionsController::TWEditTransactionsController(QObject* parent)
    : TWArrayController<TLETransaction*>(
          [this](TLETransaction* const& transaction, const std::string& key) -> QVariant {
              // Cell values come from the data source, so without one the cells are empty.
              if (!m_transactionDataSource || !transaction) return {};
              return variantForColumnValue(m_transactionDataSource->objectValue(key, *transaction));
          },
          {}, parent)
{
    // The register's rows are shown as they come; nothing is selected for the user.
    setAvoidsEmptySelection(false);
    setSelectsInsertedObjects(false);
    connect(this, &TWArrayControllerBase::selectionChanged, this, [this] { tableViewSelectionDidChange(); });
}

TWEditTransactionsController::~TWEditTransactionsController()
{
    // The delayed search holds this object and would otherwise still run after it is gone. The
    // data source is detached for the same reason.
    m_pendingSearch.cancel();
    if (m_transactionDataSource) m_transactionDataSource->setDelegate(nullptr);
}

void TWEditTransactionsController::setAccountsController(TWAccountsController* accounts)
{
    // Without this the former accounts controller would go on switching the account shown here.
    if (m_accountsController) disconnect(m_accountsController, nullptr, this, nullptr);
    m_accountsController = accounts;
    if (!accounts) return;
    // The selected objects change with the selection and with the content under it.
    auto follow = TWExceptionGuard::wrap([this] { updateTransactionsForAccount(selectedAccount()); });
    connect(accounts, &TWArrayControllerBase::selectionChanged, this, follow);
    connect(accounts, &TWArrayControllerBase::contentChanged, this, follow);
}

void TWEditTransactionsController::setEditButton(QAbstractButton* button)
{
    m_editButton = button;
    // Gives the new button the state of the present selection without waiting for the next change.
    tableViewSelectionDidChange();
}

void TWEditTransactionsController::setDeleteButton(QAbstractButton* button)
{
    m_deleteButton = button;
    tableViewSelectionDidChange();
}

void TWEditTransactionsController::setSearchField(QLineEdit* field)
{
    if (!field) return;
    connect(field, &QLineEdit::textChanged, this, TWExceptionGuard::wrap([this](const QString& text) { updateFilter(text); }));
}

void TWEditTransactionsController::setStatusPopup(QComboBox* popup)
{
    if (!popup) return;
    popup->clear();
    for (const StatusFilterItem& item : statusFilterItems()) popup->addItem(TWStrings::tr(item.title), item.tag);
    QPointer<QComboBox> box(popup);
    // Connected once the items are in, because adding the first item to an empty combo box already
    // changes its current index and would set the filter.
    connect(popup, &QComboBox::currentIndexChanged, this, TWExceptionGuard::wrap([this, box] {
                if (box) updateStatusFilter(box->currentData().toInt());
            }));
}

void TWEditTransactionsController::awakeFromNib()
{
    // A double click needs the table, so this has to run after the table has been attached.
    if (PXGeneralTableView* table = tableView()) table->setDoubleAction([this] { handleDoubleClick(); });
    updateTransactionsForAccount(selectedAccount());
}

TLEAccount* TWEditTransactionsController::selectedAccount() const
{
    return m_accountsController ? m_accountsController->selectedAccount() : nullptr;
}

void TWEditTransactionsController::setRegister(TLRegister* reg)
{
    if (reg == m_register) return;
    // The old observer goes before the register it watches is replaced. The new one is added last,
    // when the data source for the new register is in place.
    m_balancesObserver.reset();
    m_register = reg;
    // Without a register there are no rows (the document takes it away before its database closes).
    setTransactionDataSource(reg ? std::make_unique<TLTransactionDataSource>(reg, &registerImages()) : nullptr);
    if (reg) m_balancesObserver = reg->addBalancesObserver([this](const fe::Notification&) { balancesChanged(); });
}

void TWEditTransactionsController::setTransactionDataSource(std::unique_ptr<TLTransactionDataSource> dataSource)
{
    // Two unique pointers do not own the same object, so this holds just when both are null and
    // there is nothing to replace.
    if (dataSource == m_transactionDataSource) return;
    if (m_transactionDataSource) m_transactionDataSource->setDelegate(nullptr);
    m_transactionDataSource = std::move(dataSource);
    if (!m_transactionDataSource) {
        setContent({});
        return;
    }
    PXGeneralTableView* table = tableView();
    // The sort order and the account are set while the data source has no delegate yet. Their
    // changes therefore cause no callbacks, and takeRows at the end shows the finished rows once.
    if (table && table->tableModel()) {
        std::vector<TLTransactionDataSource::SortDescriptor> descriptors;
        for (const TWSortDescriptor& d : table->tableModel()->sortDescriptors()) descriptors.push_back(sortDescriptorFor(d));
        m_transactionDataSource->setSortDescriptors(std::move(descriptors));
    }
    m_transactionDataSource->setAccount(selectedAccount());
    m_transactionDataSource->setDelegate(this);
    if (table && table->arrayController() != this) table->setArrayController(this);
    takeRows();
}

void TWEditTransactionsController::updateTransactions()
{
    // Balances come first, because a sort by balance reads them from the register while the data
    // source rebuilds its rows.
    if (m_register) m_register->updateBalances();
    if (m_transactionDataSource) m_transactionDataSource->updateTransactions();
    reloadTable();
}

void TWEditTransactionsController::updateTransactionsForAccount(TLEAccount* account)
{
    // A different account makes the data source rebuild and call arrayChanged, which brings in the
    // rows; the same account does nothing.
    if (m_transactionDataSource) m_transactionDataSource->setAccount(account);
}

TLETransaction* TWEditTransactionsController::selectedTransaction() const
{
    std::vector<TLETransaction*> selected = selectedObjects();
    // With several rows selected this is the first one in the order selectedObjects gives.
    return selected.empty() ? nullptr : selected.front();
}

void TWEditTransactionsController::setSelectedTransactions(const std::vector<TLETransaction*>& transactions)
{
    if (transactions.empty() || !m_transactionDataSource) {
        setSelectionIndexes({});
        return;
    }
    std::vector<int> rows;
    // Transactions that are no longer shown, for example because an edit made the filter refuse
    // them, have row -1 and drop out of the selection.
    for (TLETransaction* transaction : transactions)
        if (int row = m_transactionDataSource->rowOfTransaction(transaction); row >= 0) rows.push_back(row);
    setSelectionIndexes(rows);
    PXGeneralTableView* table = tableView();
    if (table && table->model() && !rows.empty())
        table->scrollTo(table->model()->index(*std::min_element(rows.begin(), rows.end()), 0));
}

void TWEditTransactionsController::takeRows()
{
    // The indexes belong to the old rows, so they are cleared before the content changes;
    // otherwise they would point at other transactions for a moment.
    setSelectionIndexes({});
    setContent(m_transactionDataSource ? m_transactionDataSource->transactions() : std::vector<TLETransaction*>{});
}

void TWEditTransactionsController::reloadTable()
{
    PXGeneralTableView* table = tableView();
    if (table && table->tableModel()) table->tableModel()->redrawAll();
}

// ---- Rows and sorting

void TWEditTransactionsController::arrayChanged()
{
    PXGeneralTableView* table = tableView();
    // The data source has just sorted its rows, so if the table's descriptors are the ones it
    // already has, it returns at once and what remains is to deselect and take the rows. Without a
    // table model the empty list leaves the rows in date order.
    setSortDescriptors(table && table->tableModel() ? table->tableModel()->sortDescriptors() : TWSortDescriptors{});
}

void TWEditTransactionsController::setSortDescriptors(TWSortDescriptors descriptors)
{
    // The base keeps no descriptors of its own: the data source sorts, with typed keys.
    if (!m_transactionDataSource) return;
    std::vector<TLTransactionDataSource::SortDescriptor> keys;
    keys.reserve(descriptors.size());
    for (const TWSortDescriptor& d : descriptors) keys.push_back(sortDescriptorFor(d));
    m_transactionDataSource->setSortDescriptors(std::move(keys));
    if (PXGeneralTableView* table = tableView()) table->deselectAll();
    // Comes after the sort, since it copies the rows in the order the data source has now.
    takeRows();
}

TLTransactionDataSource::SortDescriptor TWEditTransactionsController::sortDescriptorFor(const TWSortDescriptor& descriptor)
{
    // Plain Compare is the one comparison that respects case; the others are passed on as ignoring
    // it.
    return {descriptor.key, descriptor.ascending, descriptor.comparison != TWSortDescriptor::Comparison::Compare};
}

QVariant TWEditTransactionsController::variantForColumnValue(const TLColumnValue& value)
{
    // One overload for each alternative of TLColumnValue; a new alternative there needs its own
    // conversion here.
    struct Convert {
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(const std::string& text) const { return QString::fromStdString(text); }
        QVariant operator()(const TLStyledValue& styled) const { return QVariant::fromValue(styled); }
        QVariant operator()(const std::shared_ptr<const TLImage>& image) const
        {
            // A TWImage carries a picture that Qt can show. A null pointer or another kind of
            // image fails the cast and gives an empty cell.
            auto* own = dynamic_cast<const TWImage*>(image.get());
            return own ? QVariant(own->image()) : QVariant();
        }
        QVariant operator()(const fe::Value& v) const
        {
            switch (v.kind()) {
            case fe::Value::Kind::Null: return {};
            case fe::Value::Kind::Bool: return v.toBool();
            case fe::Value::Kind::Integer: return QVariant::fromValue(static_cast<qlonglong>(v.toInt64()));
            case fe::Value::Kind::Real: return v.toDouble();
            case fe::Value::Kind::String: return QString::fromStdString(*v.string());
            case fe::Value::Kind::Date: return QVariant::fromValue(*v.date());
            // The remaining kinds are shown by their description, as text.
            default: return QString::fromStdString(v.description());
            }
        }
    };
    return std::visit(Convert{}, value);
}

// New balances redraw the cells but do not sort again, so rows sorted by balance keep their places
// until the next sort.
void TWEditTransactionsController::balancesChanged() { reloadTable(); }

void TWEditTransactionsController::tableViewSelectionDidChange()
{
    bool selected = !selectionIndexes().empty();
    if (m_editButton) m_editButton->setEnabled(selected);
    if (m_deleteButton) m_deleteButton->setEnabled(selected);
}

// ---- Adding and editing

TLETransaction* TWEditTransactionsController::newObject()
{
    TLEAccount* account = selectedAccount();
    // Here a missing account is a caller's error and raises, whereas add() returns quietly in that
    // case.
    FE_ASSERT(account != nullptr, "must always have a selected account");
    return account->createTransaction();
}

void TWEditTransactionsController::add()
{
    stopEditing();
    TLEAccount* account = selectedAccount();
    // Without a sheet to edit it the new transaction would only linger unsaved.
    if (!account || !m_editOneTransactionController) return;
    TLETransaction* transaction = account->createTransaction();
    m_editOneTransactionController->setAccount(account);
    // The flag tells the sheet that the transaction is new; editSelectedTransaction passes false
    // for one that exists. Account and transaction are both set before the panel opens.
    m_editOneTransactionController->setTransaction(transaction, true);
    m_editOneTransactionController->showPanel(this);
}

void TWEditTransactionsController::editSelectedTransaction()
{
    TLETransaction* transaction = selectedTransaction();
    if (!transaction || !m_editOneTransactionController) return;
    m_editOneTransactionController->setAccount(selectedAccount());
    m_editOneTransactionController->setTransaction(transaction, false);
    m_editOneTransactionController->showPanel(this);
}

void TWEditTransactionsController::editSelectedColumn()
{
    if (m_editOneTransactionController) m_editOneTransactionController->showPanel(this);
}

void TWEditTransactionsController::handleDoubleClick()
{
    PXGeneralTableView* table = tableView();
    // A negative row means that the click hit no row, so there is nothing to edit.
    if (!table || table->clickedRow() < 0) return;
    int column = table->clickedColumn();
    if (column >= 0 && table->tableModel() && table->tableModel()->tableColumn(column).identifier == "statusImage")
        toggleStatus();
    else
        editSelectedTransaction();
}

void TWEditTransactionsController::toggleStatus()
{
    PXGeneralTableView* table = tableView();
    if (!table || !table->tableModel()) return;
    int row = table->clickedRow();
    int column = table->clickedColumn();
    // Checked again although handleDoubleClick has looked at the same column, because this method
    // can also be called by itself.
    if (row < 0 || column < 0 || table->tableModel()->tableColumn(column).identifier != "statusImage") return;
    TLETransaction* transaction = selectedTransaction();
    // Reconciled and void transactions keep their status; a double click must not undo either.
    if (!transaction || transaction->isReconciled() || transaction->isVoid()) return;
    // Cleared (1) becomes uncleared (0), and another status that gets this far becomes cleared: 0
    // gives 1, and a second double click gives 0 again.
    transaction->setStatus(transaction->status() == 1 ? 0 : 1);
    transaction->saveTransaction();
    TWTableModel* model = table->tableModel();
    // Saving can change the rows through arrayChanged, so the row remembered from the click is
    // compared with the present count before its cells are announced as changed.
    if (row < model->rowCount()) emit model->dataChanged(model->index(row, 0), model->index(row, model->columnCount() - 1));
}

// ---- Deleting

void TWEditTransactionsController::showSplitTransferMessage()
{
    TWAlert alert;
    alert.messageText = TWStrings::tr(
        "This transaction was created as a transfer from a split transaction. In order to change it, you must go to "
        "the orginal source transaction");
    alert.buttons = {TWStrings::tr("OK")};
    TWInteraction::current().runModalAlert(alert);
}

void TWEditTransactionsController::remove()
{
    std::vector<TLETransaction*> selected = selectedTransactions();
    if (selected.empty()) return;
    QString message;
    if (selected.size() == 1) {
        // A single twin is refused before the question is asked. In a larger selection twins are
        // skipped in the loop below and mentioned once at the end: of three rows with one twin,
        // two are deleted.
        if (selected.front()->splitTransfer()) {
            showSplitTransferMessage();
            return;
        }
        message = TWStrings::tr("Are you sure you want to delete this transaction?");
    } else {
        message = TWStrings::tr("Are you sure you want to delete the selected transactions?");
    }
    TWAlert alert;
    alert.messageText = message;
    alert.buttons = {TWStrings::tr("Cancel"), TWStrings::tr("Delete")};
    // Whatever the answer, nothing has been changed up to here, and just the Delete button goes
    // on.
    if (TWInteraction::current().runModalAlert(alert) != kDeleteButton) return;

    // The twins of split transfers stay (only their source transaction can change them); a row that
    // went with an earlier row's transfer is not deleted again.
    bool skippedTwin = false;
    {
        TLBulkWork work = transactionWork();
        for (TLETransaction* transaction : selected) {
            if (transaction->splitTransfer()) {
                skippedTwin = true;
                continue;
            }
            if (transaction->isDeleted()) continue;
            // The transaction and its splits are kept before the deletion, while the links that a
            // failure must give back are still there.
            keepWithSplits(work, *transaction);
            transaction->deleteWithTransfer();
        }
        // Reached when the loop has finished without an exception. The block then ends the bulk
        // work before the message below can open a dialog.
        work.commit();
    }
    TWUndoManager::clear(tableView());
    if (skippedTwin) showSplitTransferMessage();
}

// ---- Filters

void TWEditTransactionsController::updateFilter(const QString& text)
{
    m_searchText = text;
    // Each change of the text cancels the waiting search and starts the delay anew, so typing
    // "rent" without a pause filters once and not four times. The callback reads m_searchText when
    // it runs and so uses the latest text.
    m_pendingSearch.cancel();
    m_pendingSearch = TWExceptionGuard::postAfter(kSearchDelay, [this] {
        if (m_transactionDataSource) m_transactionDataSource->setFilterString(m_searchText.toStdString());
    });
}

void TWEditTransactionsController::updateStatusFilter(int tag)
{
    if (m_transactionDataSource) m_transactionDataSource->setFilterStatus(tag);
}

// ---- Bulk edits

void TWEditTransactionsController::setStatus(int status)
{
    // The selection is copied first, because the rebuild below leads through arrayChanged to
    // takeRows, which clears it.
    std::vector<TLETransaction*> selected = selectedTransactions();
    {
        TLBulkWork work = transactionWork();
        for (TLETransaction* transaction : selected) {
            // Unlike the edits made through forEachSelectedTransaction, a status change also
            // applies to the twins of split transfers, and the splits are not kept because they
            // are not touched here.
            work.keep(transaction);
            transaction->setStatus(status);
            transaction->saveTransaction();
        }
        work.commit();
    }
    // The filter has to judge the rows by their new status: with "Not cleared" chosen, rows just
    // set to cleared disappear, and setSelectedTransactions then leaves them out.
    if (m_transactionDataSource) m_transactionDataSource->updateTransactions();
    reloadTable();
    setSelectedTransactions(selected);
}

// Shared path of the category, class and payee edits: the edit is applied to each selected
// transaction and saved, then the rows are rebuilt and the selection restored. The function runs
// before this method returns, so it may refer to the caller's local variables.
void TWEditTransactionsController::forEachSelectedTransaction(const std::function<void(TLETransaction&)>& apply)
{
    std::vector<TLETransaction*> selected = selectedTransactions();
    {
        TLBulkWork work = transactionWork();
        for (TLETransaction* transaction : selected) {
            // Twins of split transfers are passed over without a message, unlike in remove().
            if (transaction->splitTransfer()) continue;
            // Must come before apply, which may change the links that are to be restored on
            // failure.
            keepWithSplits(work, *transaction);
            apply(*transaction);
            transaction->saveTransaction();
        }
        work.commit();
    }
    if (m_transactionDataSource) m_transactionDataSource->updateTransactions();
    setSelectedTransactions(selected);
}

void TWEditTransactionsController::setCategory(TLECategory* category)
{
    forEachSelectedTransaction([category](TLETransaction& t) { t.setCategoryAndAdjustTransfer(category); });
    reloadTable();
}

void TWEditTransactionsController::setTransactionClass(TLEClass* transactionClass)
{
    forEachSelectedTransaction([transactionClass](TLETransaction& t) { t.setTransactionClass(transactionClass); });
    reloadTable();
}

void TWEditTransactionsController::setPayee(TLEPayee* payee)
{
    // The name is read once, before the loop. A null payee and a payee without a name both give no
    // name, which is then set on the transactions.
    std::optional<std::string> name = payee ? payee->name() : std::nullopt;
    forEachSelectedTransaction([&name](TLETransaction& t) { t.setPayeeName(name); });
    reloadTable();
}
