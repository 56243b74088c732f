#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>

#include "FeLink.h"
#include "PXGeneralTableView.h"

class QAction;
class TLDesktopDocument;
class TWEditTransactionsController;

// The register table: a PXGeneralTableView whose context menu offers, in three submenus rebuilt at
// every right click, the categories (tag 1001, by full name), the payees (1000) and the classes
// (1002) to give the selected rows. Each item carries its record and applies it through the
// transactions controller. Outlets: the document and the transactions controller (not owned).
// Main thread only.
class TLRegisterView : public PXGeneralTableView {
    Q_OBJECT

public:
    static constexpr int kPayeesTag = 1000;
    static constexpr int kCategoriesTag = 1001;
    static constexpr int kClassesTag = 1002;

    explicit TLRegisterView(QWidget* parent = nullptr);

    void setDocument(TLDesktopDocument* document) { m_document = document; }
    void setTransactionsController(TWEditTransactionsController* controller) { m_transactionsController = controller; }

    // The table's menu (the row under the click selected as the base does), with the three
    // submenus rebuilt.
    QMenu* menuForEvent(QPoint position) override;

    // One item of a submenu: its title and what choosing it does.
    struct Item {
        QString title;
        std::function<void()> action;
    };
    // Empties the submenu of the menu's item with `tag` and adds one item per element, titled by
    // `name`, whose choice runs `action` with the element (inside the action guard).
    template <class T>
    static void setupSubmenu(QMenu* menu, int tag, const std::vector<T*>& items, std::function<void(T*)> action,
                             std::function<std::string(const T&)> name);
    // The item of `menu` whose data is `tag` and which holds a submenu; none when there is none.
    static QAction* itemWithTag(QMenu* menu, int tag);
    // The register's context menu, owned by `parent`: Edit, Delete, the status submenu (tags 0 to 3:
    // uncleared, cleared, reconciled, void) and the empty category, payee and class submenus that
    // menuForEvent fills.
    static QMenu* makeContextMenu(TWEditTransactionsController* controller, QWidget* parent);

private:
    static void fillSubmenu(QMenu* menu, int tag, std::vector<Item> items);

    QPointer<TLDesktopDocument> m_document;
    QPointer<TWEditTransactionsController> m_transactionsController;
};

template <class T>
void TLRegisterView::setupSubmenu(QMenu* menu, int tag, const std::vector<T*>& items, std::function<void(T*)> action,
                                  std::function<std::string(const T&)> name)
{
    std::vector<Item> built;
    built.reserve(items.size());
    for (T* element : items) {
        if (!element) continue;
        // The record goes with its item; a record gone meanwhile makes the item do nothing.
        FeLink<T> record(element);
        built.push_back({QString::fromStdString(name(*element)), [record, action] {
                             if (T* target = record.get()) action(target);
                         }});
    }
    fillSubmenu(menu, tag, std::move(built));
}
