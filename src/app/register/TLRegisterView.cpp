/*
 * Builds the register's context menu and refills three of its submenus whenever the menu is asked
 * for. makeContextMenu lays out the fixed items and leaves the category, payee and class submenus
 * empty, marked by a tag in their menu action's data. menuForEvent finds them again by that tag
 * and fills them from the records of the moment. A choice ends in a call on the transactions
 * controller, which is held through a guarded pointer, so a choice made after the controller is
 * gone does nothing.
 */
#include "TLRegisterView.h"

#include <QAction>
#include <QMenu>

#include "TLDesktopDocument.h"
#include "TLECategory.h"
#include "TLEClass.h"
#include "TLEPayee.h"
#include "TWEditTransactionsController.h"
#include "TWExceptionGuard.h"
#include "TWStrings.h"

TLRegisterView::TLRegisterView(QWidget* parent) : PXGeneralTableView(parent) {}

QAction* TLRegisterView::itemWithTag(QMenu* menu, int tag)
{
    if (!menu) return nullptr;
    // An action without data would also read as 0, so validity is tested before the tag is
    // compared. Asking for a submenu as well lets fillSubmenu use the holder's menu without a
    // further test.
    for (QAction* item : menu->actions())
        if (item->data().isValid() && item->data().toInt() == tag && item->menu()) return item;
    return nullptr;
}

void TLRegisterView::fillSubmenu(QMenu* menu, int tag, std::vector<Item> items)
{
    QAction* holder = itemWithTag(menu, tag);
    if (!holder) return;
    QMenu* submenu = holder->menu();
    // Clearing first keeps a second right click from listing the same records twice; the old
    // actions belong to the submenu and go with their connections.
    submenu->clear();
    for (Item& item : items) {
        QAction* action = submenu->addAction(item.title);
        QObject::connect(action, &QAction::triggered, submenu, TWExceptionGuard::wrap(std::move(item.action)));
    }
}

QMenu* TLRegisterView::menuForEvent(QPoint position)
{
    QMenu* menu = PXGeneralTableView::menuForEvent(position);
    if (!menu) return menu;
    // The lambdas below capture this guarded copy and not the view, so they test the controller
    // when an item is chosen.
    QPointer<TWEditTransactionsController> controller = m_transactionsController;
    if (m_document)
        setupSubmenu<TLECategory>(
            menu, kCategoriesTag, m_document->categoriesFlat(),
            [controller](TLECategory* category) {
                if (controller) controller->setCategory(category);
            },
            [](const TLECategory& category) { return category.fullName(); });
    setupSubmenu<TLEPayee>(
        menu, kPayeesTag, TLEPayee::payees(),
        [controller](TLEPayee* payee) {
            if (controller) controller->setPayee(payee);
        },
        [](const TLEPayee& payee) { return payee.name().value_or(""); });
    setupSubmenu<TLEClass>(
        menu, kClassesTag, TLEClass::classes(),
        [controller](TLEClass* transactionClass) {
            if (controller) controller->setTransactionClass(transactionClass);
        },
        [](const TLEClass& transactionClass) { return transactionClass.name().value_or(""); });
    return menu;
}

QMenu* TLRegisterView::makeContextMenu(TWEditTransactionsController* controller, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("registerContextMenu"));
    QPointer<TWEditTransactionsController> target(controller);
    // Adapts a call on the controller to a signal handler: the target is tested when the item is
    // triggered, not when the menu is built.
    auto run = [target](std::function<void(TWEditTransactionsController&)> action) {
        return TWExceptionGuard::wrap([target, action] {
            if (target) action(*target);
        });
    };
    QAction* edit = menu->addAction(TWStrings::tr("Edit Transaction..."));
    edit->setProperty("twAction", QByteArray("edit:"));
    QObject::connect(edit, &QAction::triggered, menu, run([](TWEditTransactionsController& c) { c.edit(); }));
    QAction* remove = menu->addAction(TWStrings::tr("Delete Transaction"));
    remove->setProperty("twAction", QByteArray("remove:"));
    QObject::connect(remove, &QAction::triggered, menu, run([](TWEditTransactionsController& c) { c.remove(); }));
    menu->addSeparator();

    QMenu* status = menu->addMenu(TWStrings::tr("Status"));
    struct StatusItem {
        const char* title;
        int tag;
    };
    // These tags go unchanged to setStatus. They are not the tags of the status filter, where 0
    // stands for cleared.
    for (const StatusItem& item : {StatusItem{"Uncleared", 0}, StatusItem{"Cleared", 1}, StatusItem{"Reconciled", 2},
                                   StatusItem{"Void", 3}}) {
        QAction* action = status->addAction(TWStrings::tr(item.title));
        action->setData(item.tag);
        // The handler needs its own copy, because item refers into a list that ends with the loop.
        const int tag = item.tag;
        QObject::connect(action, &QAction::triggered, status, run([tag](TWEditTransactionsController& c) { c.setStatus(tag); }));
    }
    for (const StatusItem& item : {StatusItem{"Category", kCategoriesTag}, StatusItem{"Payee", kPayeesTag},
                                   StatusItem{"Class", kClassesTag}}) {
        QMenu* submenu = menu->addMenu(TWStrings::tr(item.title));
        // The tag sits on the submenu's own action, since that is what itemWithTag meets in the
        // menu's list of actions.
        submenu->menuAction()->setData(item.tag);
    }
    // Edit and Delete need a selected row, as the controller's menu validation says.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [target, edit, remove] {
        edit->setEnabled(target && target->validateMenuItem("edit:"));
        remove->setEnabled(target && target->validateMenuItem("remove:"));
    });
    return menu;
}
