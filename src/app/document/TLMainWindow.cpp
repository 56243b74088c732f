/*
 * Builds the document's main window in code and wires it to the document.
 * TWBuildDesktopDocumentInterface creates the widgets, models and controllers, hands them to the
 * document through its setters and fills the accounts list; only then does it call the document's
 * awakeFromNib and bind the balances. Menu items and the New, Edit and Delete buttons send
 * selector strings to performAction, and validateMenuItem takes the same strings to decide what is
 * enabled. The connected callbacks reach the document through a QPointer, because the window does
 * not own it and may outlive it.
 */
#include "TLMainWindow.h"

#include <map>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "FeException.h"
#include "PXGeneralTableView.h"
#include "TLBalanceManager.h"
#include "TLDesktopDocument.h"
#include "TLRegister.h"
#include "TLRegisterView.h"
#include "TWAccountsController.h"
#include "TWBinding.h"
#include "TWEditTransactionsController.h"
#include "TWMetaTypes.h"
#include "TWExceptionGuard.h"
#include "TWInterfaceRegistry.h"
#include "TWPanel.h"
#include "TWSetPasswordController.h"
#include "TWShowColumnsController.h"
#include "TLTransferController.h"
#include "TWEditOneTransactionController.h"
#include "TWStrings.h"
#include "TWTableModel.h"

// m_document is a QPointer, so it turns null when the document is destroyed; the null checks in
// the methods below rely on that.
TLMainWindow::TLMainWindow(TLDesktopDocument* document, QWidget* parent) : QMainWindow(parent), m_document(document) {}

void TLMainWindow::validateMenuActions()
{
    if (!m_document) return;
    // The search is recursive, so it also finds separators and the menus' own title actions. Those
    // have no twAction property and are skipped; otherwise the titles would be validated with an
    // empty selector.
    for (QAction* action : menuBar()->findChildren<QAction*>()) {
        const QByteArray selector = action->property("twAction").toByteArray();
        if (!selector.isEmpty()) action->setEnabled(m_document->validateMenuItem(selector.toStdString()));
    }
}

void TLMainWindow::closeEvent(QCloseEvent* event)
{
    // The close is accepted unconditionally: the document is told about it but cannot refuse it
    // here.
    event->accept();
    if (m_document) {
        TLDesktopDocument* document = m_document;
        TWExceptionGuard::run([document] { document->mainWindowWillClose(); });
    }
}

namespace {

// The fixed settings of one register column. Its tag and identifier are not stored, since both
// follow from the row's position in the list.
struct ColumnSpec {
    // Untranslated; it goes through TWStrings::tr where it is shown.
    const char* title;
    int width;
    Qt::Alignment alignment;
    // Empty for a column that brings no sort order of its own, such as Icon.
    std::optional<TWSortDescriptor> sort;
};

// The register's columns in tag order (the identifiers are TLDesktopDocument's). The date and
// balance columns sort in balance order, so running balances read in order.
std::vector<ColumnSpec> registerColumnSpecs()
{
    using C = TWSortDescriptor::Comparison;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    // The position is the tag: Amount is 0, Date is 4, Type is 9. Moving a row without moving its
    // identifier in kColumnIdentifiers would give one column the title, width and sort order of
    // another.
    return {
        {"Amount", 90, right, TWSortDescriptor{"realAmount", true, C::Compare}},
        {"Balance", 90, right, TWSortDescriptor{"transactionDate", true, C::Compare}},
        {"Category", 140, left, TWSortDescriptor{"category", true, C::CaseInsensitiveCompare}},
        {"Class", 90, left, TWSortDescriptor{"transactionClass", true, C::CaseInsensitiveCompare}},
        {"Date", 80, left, TWSortDescriptor{"transactionDate", true, C::Compare}},
        {"Icon", 24, centre, std::nullopt},
        {"Memo", 140, left, TWSortDescriptor{"memo", true, C::CaseInsensitiveCompare}},
        {"Payee", 160, left, TWSortDescriptor{"payeeName", true, C::CaseInsensitiveCompare}},
        {"Status", 24, centre, TWSortDescriptor{"status", true, C::Compare}},
        {"Type", 70, left, TWSortDescriptor{"type", true, C::CaseInsensitiveCompare}},
    };
}

// Holds an observation for as long as its parent lives.
class ObservationHolder : public QObject {
public:
    ObservationHolder(QObject* parent, fe::ObserverToken token) : QObject(parent), m_token(std::move(token)) {}

private:
    // Not read anywhere; it is kept so that the observation lasts as long as this object.
    fe::ObserverToken m_token;
};

// A balance display: which balance (all, cleared, online: the manager's index) and its amount.
struct BalanceDisplay {
    QComboBox* index;
    QLabel* balance;
};

// Adds a popup and an amount label to the end of the row. Both start without a parent; the layout
// gives them to the pane it belongs to, which then owns them. The name "masterBalance" yields a
// label of that name and a popup called "masterBalanceIndex".
BalanceDisplay makeBalanceDisplay(QBoxLayout* layout, const QString& name)
{
    auto* index = new QComboBox;
    index->setObjectName(name + QStringLiteral("Index"));
    // The order matters, because the popup's position is bound to the manager's "index": Balance
    // is 0, Cleared Balance 1, Online Balance 2.
    for (const char* title : {"Balance", "Cleared Balance", "Online Balance"}) index->addItem(TWStrings::tr(title));
    auto* balance = new QLabel;
    balance->setObjectName(name);
    balance->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    balance->setMinimumWidth(100);
    layout->addWidget(index);
    layout->addWidget(balance);
    return {index, balance};
}

// Without a manager the widgets stay as built, unbound and with no amount.
void bindBalanceDisplay(const BalanceDisplay& display, TLBalanceManager* manager)
{
    if (!manager) return;
    TWBinding::bindSelectedIndex(display.index, TWBinding::of(manager), "index");
    TWBinding::bindText(display.balance, TWBinding::of(manager), "balance");
    // A negative balance shows in red, as the styled value says.
    QLabel* label = display.balance;
    // No balance, or one not marked red, clears the style sheet, so the label returns to its
    // normal colour after a negative amount.
    auto paint = [label, manager] {
        std::optional<TLStyledValue> shown = manager->balance();
        label->setStyleSheet(shown && shown->red ? QStringLiteral("color: red") : QString());
    };
    // Colours the amount that is already there; the observation below takes care of later changes.
    paint();
    // The holder is a child of the label, so the observation that paints the label ends with it.
    new ObservationHolder(label, manager->observeValue("balance", [paint](fe::Observable&, const std::string&) { paint(); }));
}

// A menu is created when an item first names it, so the bar follows the order of first mention in
// menuItems(), and the items of one menu need not stand together.
void buildMenuBar(TLMainWindow* window, TLDesktopDocument* document)
{
    std::map<std::string, QMenu*> menus;
    for (const TLDesktopDocument::MenuItem& item : TLDesktopDocument::menuItems()) {
        // A new name gets a null entry in the map. Taking it by reference lets the assignment
        // below fill that entry, so the next item with the same name finds the menu.
        QMenu*& menu = menus[item.menu];
        if (!menu) {
            menu = window->menuBar()->addMenu(TWStrings::tr(item.menu));
            // Validates again just before the menu opens, so its items reflect the document's
            // state at that moment.
            QObject::connect(menu, &QMenu::aboutToShow, window, [window] { window->validateMenuActions(); });
        }
        // An item without an action is a separator. The menu is looked up first, so the line lands
        // in the menu the item names.
        if (!item.action) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(TWStrings::tr(item.title));
        action->setObjectName(QString::fromLatin1(item.action));
        // This property is what validateMenuActions looks for; an item without it would never be
        // enabled or disabled by the document.
        action->setProperty("twAction", QByteArray(item.action));
        // A missing shortcut must be an empty string, not null, because its first character is
        // read here.
        if (*item.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        const std::string selector = item.action;
        QPointer<TLDesktopDocument> target(document);
        // The window is the connection's context, so the connection ends with it. The action is
        // passed along as the sender.
        QObject::connect(action, &QAction::triggered, window, TWExceptionGuard::wrap([target, selector, action] {
                             if (target) target->performAction(selector, action);
                         }));
    }
}

}  // namespace

TWInterfaceObjects TWBuildDesktopDocumentInterface(QObject* owner)
{
    auto* document = qobject_cast<TLDesktopDocument*>(owner);
    // The code below calls the document without checking it for null.
    FE_ASSERT(document != nullptr, "the interface TLDesktopDocument needs its document as owner");

    auto* window = new TLMainWindow(document);
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("Tellomar"));

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("mainWindowTabView"));
    auto* splitter = new QSplitter(Qt::Horizontal);
    // Tabs are numbered in the order they are added: Register 0, Reports 1, Budget 2, Reconcile 3.
    // That number is what setActivePanel receives later.
    tabs->addTab(splitter, TWStrings::tr("Register"));
    // The report, budget and reconciliation panels fill these tabs as their controllers join.
    tabs->addTab(new QWidget, TWStrings::tr("Reports"));
    tabs->addTab(new QWidget, TWStrings::tr("Budget"));
    tabs->addTab(new QWidget, TWStrings::tr("Reconcile"));
    window->setCentralWidget(tabs);

    // The accounts list.
    auto* accountsController = new TWAccountsController(window);
    accountsController->setObjectName(QStringLiteral("accountsController"));
    auto* accountsModel = new TWTableModel(window);
    // The identifiers "name" and "balance" are the two keys that TWAccountsController::valueFor
    // answers.
    accountsModel->addTableColumn({"name", TWStrings::tr("Account"), 160, nullptr, Qt::AlignLeft | Qt::AlignVCenter, false,
                                   TWSortDescriptor{"name", true, TWSortDescriptor::Comparison::CaseInsensitiveCompare}});
    accountsModel->addTableColumn({"balance", TWStrings::tr("Balance"), 100, nullptr, Qt::AlignRight | Qt::AlignVCenter});
    accountsModel->setArrayController(accountsController);
    // A widget created with the splitter as parent is inserted into it at once, so the accounts
    // pane, made first, is index 0 and the register pane index 1.
    auto* accountsPane = new QWidget(splitter);
    auto* accountsLayout = new QVBoxLayout(accountsPane);
    accountsLayout->setContentsMargins(0, 0, 0, 0);
    auto* accountsTable = PXGeneralTableView::fromInterface(accountsPane);
    accountsTable->setObjectName(QStringLiteral("accountsTable"));
    accountsTable->setTableModel(accountsModel);
    accountsTable->setArrayController(accountsController);
    accountsTable->awakeFromNib();
    accountsLayout->addWidget(accountsTable);
    auto* masterRow = new QHBoxLayout;
    accountsLayout->addLayout(masterRow);
    masterRow->addWidget(new QLabel(TWStrings::tr("All Accounts")));
    masterRow->addStretch();
    // Only created here; it is bound to its manager near the end, after the document's
    // awakeFromNib.
    const BalanceDisplay masterDisplay = makeBalanceDisplay(masterRow, QStringLiteral("masterBalance"));

    // The register table.
    auto* registerModel = new TWTableModel(window);
    registerModel->setObjectName(QStringLiteral("registerModel"));
    // The columns menu and the column sheet below use the same list, so their titles match the
    // table's header.
    const std::vector<ColumnSpec> specs = registerColumnSpecs();
    for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
        // The tag indexes both lists, so the specs need at least kColumnCount rows. Tag 4, for
        // example, takes the title Date, width 80 and the sort by transactionDate.
        const ColumnSpec& spec = specs[static_cast<size_t>(tag)];
        TWTableColumn column;
        column.identifier = TLDesktopDocument::kColumnIdentifiers[static_cast<size_t>(tag)];
        column.title = TWStrings::tr(spec.title);
        column.width = spec.width;
        column.alignment = spec.alignment;
        column.sortDescriptorPrototype = spec.sort;
        column.tag = tag;
        registerModel->addTableColumn(std::move(column));
    }
    auto* registerPane = new QWidget(splitter);
    auto* registerLayout = new QVBoxLayout(registerPane);
    registerLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterRow = new QHBoxLayout;
    registerLayout->addLayout(filterRow);
    auto* searchField = new QLineEdit;
    searchField->setObjectName(QStringLiteral("searchField"));
    searchField->setPlaceholderText(TWStrings::tr("Search"));
    searchField->setClearButtonEnabled(true);
    auto* statusPopup = new QComboBox;
    statusPopup->setObjectName(QStringLiteral("statusPopup"));
    // The stretch of 1 gives the search field the spare width; the popup keeps its own size.
    filterRow->addWidget(searchField, 1);
    filterRow->addWidget(statusPopup);
    auto* transactionsTable = PXGeneralTableView::fromInterface<TLRegisterView>(registerPane);
    transactionsTable->setObjectName(QStringLiteral("transactionsTable"));
    transactionsTable->setTableModel(registerModel);
    transactionsTable->awakeFromNib();
    registerLayout->addWidget(transactionsTable, 1);
    auto* registerRow = new QHBoxLayout;
    registerLayout->addLayout(registerRow);
    auto* newButton = new QPushButton(TWStrings::tr("New"));
    newButton->setObjectName(QStringLiteral("newButton"));
    auto* editButton = new QPushButton(TWStrings::tr("Edit"));
    editButton->setObjectName(QStringLiteral("editButton"));
    auto* deleteButton = new QPushButton(TWStrings::tr("Delete"));
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    registerRow->addWidget(newButton);
    registerRow->addWidget(editButton);
    registerRow->addWidget(deleteButton);
    registerRow->addStretch();
    const BalanceDisplay accountDisplay = makeBalanceDisplay(registerRow, QStringLiteral("accountBalance"));
    // Index 1 is the register pane, which takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);

    // The register's controller: its rows, the filters, the buttons and the context menu.
    auto* transactionsController = new TWEditTransactionsController(window);
    transactionsController->setObjectName(QStringLiteral("editTransactionsController"));
    transactionsController->setTableView(transactionsTable);
    transactionsController->setAccountsController(accountsController);
    transactionsController->setEditButton(editButton);
    transactionsController->setDeleteButton(deleteButton);
    transactionsController->setSearchField(searchField);
    transactionsController->setStatusPopup(statusPopup);
    transactionsController->awakeFromNib();
    // The table and its controller refer to each other, so this half of the link waits until the
    // controller exists.
    transactionsTable->setDocument(document);
    transactionsTable->setTransactionsController(transactionsController);
    transactionsTable->setMenu(TLRegisterView::makeContextMenu(transactionsController, window));
    // Shared by the callbacks below, which do nothing with the document once it is gone.
    QPointer<TLDesktopDocument> target(document);
    // The buttons send the same kind of selector as the menu items, with the button itself as
    // sender.
    for (auto [button, selector] : {std::pair{newButton, "newTransaction:"}, std::pair{editButton, "editTransaction:"},
                                    std::pair{deleteButton, "deleteTransaction:"}}) {
        const std::string action = selector;
        QObject::connect(button, &QPushButton::clicked, window, TWExceptionGuard::wrap([target, action, button] {
                             if (target) target->performAction(action, button);
                         }));
    }

    // The header's columns menu: item index = tag.
    auto* columnsMenu = new QMenu(window);
    columnsMenu->setObjectName(QStringLiteral("columnsContextMenu"));
    for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
        QAction* item = columnsMenu->addAction(TWStrings::tr(specs[static_cast<size_t>(tag)].title));
        item->setObjectName(QString::fromLatin1(TLDesktopDocument::kColumnIdentifiers[static_cast<size_t>(tag)]));
        item->setCheckable(true);
        // Stores the tag in the item as well, so the column can be read from the action alone.
        item->setData(tag);
    }

    // The column sheet's check boxes (cell tag = column tag); its controller joins with the
    // register view.
    auto* columnsPanel = new TWPanel(window);
    columnsPanel->setObjectName(QStringLiteral("showColumnsPanel"));
    columnsPanel->setWindowTitle(TWStrings::tr("Columns"));
    auto* grid = new QGridLayout;
    // Indexed by tag, so setColumnsMatrix receives the boxes in the order of kColumnIdentifiers.
    std::array<QCheckBox*, TLDesktopDocument::kColumnCount> cells{};
    for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
        auto* cell = new QCheckBox(TWStrings::tr(specs[static_cast<size_t>(tag)].title));
        cell->setObjectName(QStringLiteral("columnCell%1").arg(tag));
        cell->setProperty("tag", tag);
        // Fills downwards, five boxes to a column: tag 7 (Payee) goes to row 2, column 1.
        grid->addWidget(cell, tag % 5, tag / 5);
        cells[static_cast<size_t>(tag)] = cell;
    }
    auto* columnButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(columnButtons, &QDialogButtonBox::accepted, columnsPanel, &QDialog::accept);
    QObject::connect(columnButtons, &QDialogButtonBox::rejected, columnsPanel, &QDialog::reject);
    auto* columnsLayout = new QVBoxLayout(columnsPanel);
    // The check boxes were made without a parent; adding the grid to the panel's layout makes them
    // children of the panel.
    columnsLayout->addLayout(grid);
    columnsLayout->addWidget(columnButtons);
    auto* showColumnsController = new TWShowColumnsController(window);
    showColumnsController->setObjectName(QStringLiteral("showColumnsController"));
    showColumnsController->setMainWindow(window);
    showColumnsController->setPanel(columnsPanel);
    showColumnsController->setDocument(document);

    TWSetPasswordController* setPasswordController = TWBuildSetPasswordController(window);
    // The transaction sheet (with its split sheet) behind New, Edit and the double click, and the
    // transfer sheet.
    TWEditOneTransactionController* editOneTransactionController = TWBuildEditOneTransactionController(window, document);
    transactionsController->setEditOneTransactionController(editOneTransactionController);
    TLTransferController* transferController = TLBuildTransferController(window, accountsController);

    // The document receives its window, tables and controllers here, before the content is loaded
    // and before its awakeFromNib.
    document->setMainWindow(window);
    document->setMainWindowTabView(tabs);
    document->setAccountsTable(accountsTable);
    document->setTransactionsTable(transactionsTable);
    document->setColumnsContextMenu(columnsMenu);
    document->setColumnsMatrix(cells);
    document->setAccountsController(accountsController);
    document->setEditTransactionsController(transactionsController);
    document->setShowColumnsController(showColumnsController);
    document->setTransferController(transferController);
    document->setSetPasswordController(setPasswordController);

    buildMenuBar(window, document);
    // Connected after the tabs were added, so the currentChanged that QTabWidget emits for its
    // first tab does not reach the document. Menu items are validated after the document knows the
    // new panel.
    QObject::connect(tabs, &QTabWidget::currentChanged, window, TWExceptionGuard::wrap([target, window](int index) {
                         if (target) target->setActivePanel(index);
                         window->validateMenuActions();
                     }));
    // The document takes in the new selection first, and the menu items are then validated against
    // it.
    QObject::connect(accountsController, &TWArrayControllerBase::selectionChanged, window,
                     TWExceptionGuard::wrap([target, window] {
                         if (target) target->tableViewSelectionDidChange();
                         window->validateMenuActions();
                     }));

    // The accounts list's content is the document's accounts, each with the register's balance.
    accountsController->setBalanceHook([target](TLEAccount& account) -> QVariant {
        TLRegister* reg = target ? target->registerObject() : nullptr;
        std::optional<TLMoney> balance = reg ? reg->balanceForAccount(account) : std::nullopt;
        return balance ? QVariant::fromValue(balance->styledValue()) : QVariant();
    });
    accountsController->setContent(document->accounts());
    // Replaces the whole content when the document reports a change of "accounts". The holder
    // belongs to the controller, so the observation does not outlast the controller it captures.
    new ObservationHolder(accountsController, document->observeValue("accounts", [target, accountsController](fe::Observable&, const std::string&) {
        if (target) accountsController->setContent(target->accounts());
    }));
    accountsController->awakeFromNib();

    // Comes after the setters and the accounts list, so the document wakes with its interface in
    // place.
    document->awakeFromNib();
    bindBalanceDisplay(accountDisplay, document->accountBalances());
    bindBalanceDisplay(masterDisplay, document->masterBalances());
    // The New and Edit buttons need what their menu items need.
    auto validateButtons = [target, newButton] {
        if (target) newButton->setEnabled(target->validateMenuItem("newTransaction:"));
    };
    validateButtons();
    // Qt runs slots in the order they were connected, so New is judged after the document has
    // handled the selection change above. The button is the context, which ends the connection
    // with it.
    QObject::connect(accountsController, &TWArrayControllerBase::selectionChanged, newButton, validateButtons);
    window->resize(1000, 600);
    // Sets the first state of the menu items, which also governs their shortcuts before a menu has
    // been opened, since a disabled action ignores its shortcut.
    window->validateMenuActions();
    return TWInterfaceObjects{{window, accountsController, setPasswordController, transactionsController, showColumnsController}};
}
