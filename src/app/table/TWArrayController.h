#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QPointer>

#include "FeException.h"
#include "FeMainQueue.h"
#include "FeValue.h"
#include "PXGeneralTableView.h"
#include "TWExceptionGuard.h"
#include "TWInteraction.h"
#include "TWObjectArrayController.h"
#include "TWStrings.h"
#include "TWUndoManager.h"

// The array controller of the application's editable lists (the register, the list editors): the
// list's table, new rows whose keys start as "Untitled", a delete that asks first and clears the
// window's undo manager, selection and editing helpers, and menu validation.
//
// The objects are values of T (record pointers, or shared dictionaries for plain rows); the
// controller holds them as its content, the table shows the arranged ones. The table is not
// owned. Menu items are named by their action ("remove:", "edit:", ...). Main thread only;
// actions run inside the caller's exception guard.
template <class T = std::shared_ptr<fe::Dictionary>>
class TWArrayController : public TWObjectArrayController<T> {
public:
    static constexpr const char kUntitled[] = "Untitled";
    using typename TWObjectArrayController<T>::ValueForKey;
    using typename TWObjectArrayController<T>::SetValueForKey;

    explicit TWArrayController(ValueForKey valueForKey, SetValueForKey setValueForKey = {}, QObject* parent = nullptr)
        : TWObjectArrayController<T>(std::move(valueForKey), std::move(setValueForKey), parent)
    {
    }

    void setTableView(PXGeneralTableView* tableView) { m_tableView = tableView; }
    PXGeneralTableView* tableView() const { return m_tableView; }

    // The keys a new row gets; none here.
    virtual std::vector<std::string> keys() const { return {}; }
    // A new object with every key of keys() set to "Untitled", after setupUndoForNewObject; owned by
    // the caller. The base makes shared dictionaries; lists of other objects override it.
    virtual T newObject()
    {
        fe::Dictionary values;
        for (const std::string& key : keys()) values[key] = kUntitled;
        setupUndoForNewObject(values);
        if constexpr (std::is_same_v<T, std::shared_ptr<fe::Dictionary>>)
            return std::make_shared<fe::Dictionary>(std::move(values));
        else if constexpr (std::is_constructible_v<T, fe::Dictionary>)
            return T(std::move(values));
        else
            FE_ASSERT(false, "newObject must be overridden for this kind of row");
    }
    // Called with the new object's values before it is made; nothing here.
    virtual void setupUndoForNewObject(const fe::Dictionary& values) {}

    // Ends editing, deselects all, adds a new object (which becomes the selection), rearranges,
    // and on the next turn of the main queue starts editing its first column.
    virtual void add()
    {
        stopEditing();
        this->addObject(newObject());
        this->rearrangeObjects();
        QPointer<QObject> alive(this);
        TWExceptionGuard::post([this, alive] {
            if (alive) editSelectedColumn();
        });
    }
    virtual void edit() { editSelectedColumn(); }
    // Asks "Are you sure you want to delete this item?" (Cancel, Delete); on Delete the selected
    // objects go (removeTargets first) and the window's undo manager is cleared.
    virtual void remove()
    {
        std::vector<T> selected = this->selectedObjects();
        if (selected.empty()) return;
        TWAlert alert;
        alert.messageText = TWStrings::tr("Are you sure you want to delete this item?");
        alert.buttons = {TWStrings::tr("Cancel"), TWStrings::tr("Delete")};
        if (TWInteraction::current().runModalAlert(alert) != kDeleteButton) return;
        removeTargets(selected);
        this->removeObjects(selected);
        TWUndoManager::clear(m_tableView);
    }
    // Told of the objects about to be removed; nothing here.
    virtual void removeTargets(const std::vector<T>& objects) {}

    // Selects the object's row alone (nothing when it is not arranged).
    void selectObject(const T& object) { this->setSelectedObjects({object}); }
    // Starts editing column 0 of the selected row with its text selected.
    virtual void editSelectedColumn()
    {
        int row = this->selectionIndex();
        if (!m_tableView || row < 0) return;
        m_tableView->editColumn(0, row, true);
    }
    bool canEdit() const { return !this->selectionIndexes().empty(); }
    // Ends editing in the table and deselects all.
    void stopEditing()
    {
        if (m_tableView) m_tableView->commitEditing();
        this->setSelectionIndexes({});
        if (m_tableView) m_tableView->deselectAll();
    }
    // The table's window closes: ends editing, deselects all, clears the window's undo manager.
    void windowWillClose()
    {
        stopEditing();
        TWUndoManager::clear(m_tableView);
    }
    // "remove:" and "edit:" need a selected row; every other item is enabled.
    virtual bool validateMenuItem(std::string_view action) const
    {
        if (action == "remove:" || action == "edit:") return canEdit();
        return true;
    }

protected:
    static constexpr int kDeleteButton = 1;

private:
    QPointer<PXGeneralTableView> m_tableView;
};
