#include "TLMainWindow.h"

#include <map>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "FeException.h"
#include "PXGeneralTableView.h"
#include "TLDesktopDocument.h"
#include "TLRegister.h"
#include "TWAccountsController.h"
#include "TWMetaTypes.h"
#include "TWExceptionGuard.h"
#include "TWInterfaceRegistry.h"
#include "TWPanel.h"
#include "TWSetPasswordController.h"
#include "TWStrings.h"
#include "TWTableModel.h"

TLMainWindow::TLMainWindow(TLDesktopDocument* document, QWidget* parent) : QMainWindow(parent), m_document(document) {}

void TLMainWindow::validateMenuActions()
{
    if (!m_document) return;
    for (QAction* action : menuBar()->findChildren<QAction*>()) {
        const QByteArray selector = action->property("twAction").toByteArray();
        if (!selector.isEmpty()) action->setEnabled(m_document->validateMenuItem(selector.toStdString()));
    }
}

void TLMainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_document) {
        TLDesktopDocument* document = m_document;
        TWExceptionGuard::run([document] { document->mainWindowWillClose(); });
    }
}

namespace {

struct ColumnSpec {
    const char* title;
    int width;
    Qt::Alignment alignment;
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
    fe::ObserverToken m_token;
};

void buildMenuBar(TLMainWindow* window, TLDesktopDocument* document)
{
    std::map<std::string, QMenu*> menus;
    for (const TLDesktopDocument::MenuItem& item : TLDesktopDocument::menuItems()) {
        QMenu*& menu = menus[item.menu];
        if (!menu) {
            menu = window->menuBar()->addMenu(TWStrings::tr(item.menu));
            QObject::connect(menu, &QMenu::aboutToShow, window, [window] { window->validateMenuActions(); });
        }
        if (!item.action) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(TWStrings::tr(item.title));
        action->setObjectName(QString::fromLatin1(item.action));
        action->setProperty("twAction", QByteArray(item.action));
        if (*item.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        const std::string selector = item.action;
        QPointer<TLDesktopDocument> target(document);
        QObject::connect(action, &QAction::triggered, window, TWExceptionGuard::wrap([target, selector, action] {
                             if (target) target->performAction(selector, action);
                         }));
    }
}

}  // namespace

TWInterfaceObjects TWBuildDesktopDocumentInterface(QObject* owner)
{
    auto* document = qobject_cast<TLDesktopDocument*>(owner);
    FE_ASSERT(document != nullptr, "the interface TLDesktopDocument needs its document as owner");

    auto* window = new TLMainWindow(document);
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("Tellomar"));

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("mainWindowTabView"));
    auto* splitter = new QSplitter(Qt::Horizontal);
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
    accountsModel->addTableColumn({"name", TWStrings::tr("Account"), 160, nullptr, Qt::AlignLeft | Qt::AlignVCenter, false,
                                   TWSortDescriptor{"name", true, TWSortDescriptor::Comparison::CaseInsensitiveCompare}});
    accountsModel->addTableColumn({"balance", TWStrings::tr("Balance"), 100, nullptr, Qt::AlignRight | Qt::AlignVCenter});
    accountsModel->setArrayController(accountsController);
    auto* accountsTable = PXGeneralTableView::fromInterface(splitter);
    accountsTable->setObjectName(QStringLiteral("accountsTable"));
    accountsTable->setTableModel(accountsModel);
    accountsTable->setArrayController(accountsController);
    accountsTable->awakeFromNib();

    // The register table.
    auto* registerModel = new TWTableModel(window);
    registerModel->setObjectName(QStringLiteral("registerModel"));
    const std::vector<ColumnSpec> specs = registerColumnSpecs();
    for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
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
    auto* transactionsTable = PXGeneralTableView::fromInterface(splitter);
    transactionsTable->setObjectName(QStringLiteral("transactionsTable"));
    transactionsTable->setTableModel(registerModel);
    transactionsTable->awakeFromNib();
    splitter->setStretchFactor(1, 1);

    // The header's columns menu: item index = tag.
    auto* columnsMenu = new QMenu(window);
    columnsMenu->setObjectName(QStringLiteral("columnsContextMenu"));
    for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
        QAction* item = columnsMenu->addAction(TWStrings::tr(specs[static_cast<size_t>(tag)].title));
        item->setObjectName(QString::fromLatin1(TLDesktopDocument::kColumnIdentifiers[static_cast<size_t>(tag)]));
        item->setCheckable(true);
        item->setData(tag);
    }

    // The column sheet's check boxes (cell tag = column tag); its controller joins with the
    // register view.
    auto* columnsPanel = new TWPanel(window);
    columnsPanel->setObjectName(QStringLiteral("showColumnsPanel"));
    columnsPanel->setWindowTitle(TWStrings::tr("Columns"));
    auto* grid = new QGridLayout;
    std::array<QCheckBox*, TLDesktopDocument::kColumnCount> cells{};
    for (int tag = 0; tag < TLDesktopDocument::kColumnCount; ++tag) {
        auto* cell = new QCheckBox(TWStrings::tr(specs[static_cast<size_t>(tag)].title));
        cell->setObjectName(QStringLiteral("columnCell%1").arg(tag));
        cell->setProperty("tag", tag);
        grid->addWidget(cell, tag % 5, tag / 5);
        cells[static_cast<size_t>(tag)] = cell;
    }
    auto* columnButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(columnButtons, &QDialogButtonBox::accepted, columnsPanel, &QDialog::accept);
    QObject::connect(columnButtons, &QDialogButtonBox::rejected, columnsPanel, &QDialog::reject);
    auto* columnsLayout = new QVBoxLayout(columnsPanel);
    columnsLayout->addLayout(grid);
    columnsLayout->addWidget(columnButtons);

    TWSetPasswordController* setPasswordController = TWBuildSetPasswordController(window);

    document->setMainWindow(window);
    document->setMainWindowTabView(tabs);
    document->setAccountsTable(accountsTable);
    document->setTransactionsTable(transactionsTable);
    document->setColumnsContextMenu(columnsMenu);
    document->setColumnsMatrix(cells);
    document->setAccountsController(accountsController);
    document->setSetPasswordController(setPasswordController);

    buildMenuBar(window, document);
    QPointer<TLDesktopDocument> target(document);
    QObject::connect(tabs, &QTabWidget::currentChanged, window, TWExceptionGuard::wrap([target, window](int index) {
                         if (target) target->setActivePanel(index);
                         window->validateMenuActions();
                     }));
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
    new ObservationHolder(accountsController, document->observeValue("accounts", [target, accountsController](fe::Observable&, const std::string&) {
        if (target) accountsController->setContent(target->accounts());
    }));
    accountsController->awakeFromNib();

    document->awakeFromNib();
    window->resize(900, 560);
    window->validateMenuActions();
    return TWInterfaceObjects{{window, accountsController, setPasswordController}};
}
