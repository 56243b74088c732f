/*
 * Supplies table tests with a ready chain from plain rows through an array controller to a table
 * model. The controller holds pointers to the rows, so an edit made through it changes the row
 * that row() returns.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TWObjectArrayController.h"
#include "TWMetaTypes.h"
#include "TWNumberFormatter.h"
#include "TWTableModel.h"

// A small list for the table tests: rows of a name and an amount, shown through an array
// controller and a table model with a "name" (editable, sortable) and an "amount" money column.
struct TWTestRow {
    std::string name;
    fe::Decimal amount;
};

class TWTestList {
public:
    explicit TWTestList(std::vector<TWTestRow> rows = {}) : m_rows(std::move(rows))
    {
        m_controller = std::make_unique<TWObjectArrayController<TWTestRow*>>(
            [](TWTestRow* const& row, const std::string& key) -> QVariant {
                if (key == "name") return QString::fromStdString(row->name);
                if (key == "amount") return QVariant::fromValue(row->amount);
                return {};
            },
            [](TWTestRow*& row, const QVariant& value, const std::string& key) {
                // Only the name can be written; returning false refuses other keys, the amount
                // included.
                if (key != "name") return false;
                row->name = value.toString().toStdString();
                return true;
            });
        std::vector<TWTestRow*> content;
        // These pointers lead into m_rows, so that vector must not grow or be reassigned
        // afterwards.
        for (TWTestRow& row : m_rows) content.push_back(&row);
        m_controller->setContent(content);

        money = std::make_shared<TWNumberFormatter>();
        money->setSeparators('.', ',');
        m_model.addTableColumn({"name", "Name", 120, nullptr, Qt::AlignLeft | Qt::AlignVCenter, true,
                                TWSortDescriptor{"name", true, TWSortDescriptor::Comparison::CaseInsensitiveCompare}});
        m_model.addTableColumn({"amount", "Amount", 100, money, Qt::AlignRight | Qt::AlignVCenter, false,
                                TWSortDescriptor{"amount", true}});
        m_model.setArrayController(m_controller.get());
    }

    TWObjectArrayController<TWTestRow*>& controller() { return *m_controller; }
    TWTableModel& model() { return m_model; }
    // Counts in the order given to the constructor, which sorting does not change; arrangedNames()
    // shows the sorted order.
    TWTestRow& row(size_t i) { return m_rows[i]; }
    // The names in arranged order, joined by commas.
    std::string arrangedNames() const
    {
        std::string names;
        for (TWTestRow* row : m_controller->arrangedObjects()) names += (names.empty() ? "" : ",") + row->name;
        return names;
    }

    // Shared with the amount column, so a test that changes this formatter changes that column's
    // text.
    std::shared_ptr<TWNumberFormatter> money;

private:
    // Declared first and so destroyed last, after the controller and model that refer to the rows.
    std::vector<TWTestRow> m_rows;
    std::unique_ptr<TWObjectArrayController<TWTestRow*>> m_controller;
    TWTableModel m_model;
};
