#pragma once

#include <cstddef>

#include <QString>

class TWComboBox;

// Where an editable combo box gets its items and its completion. The combo box form is asked by a
// combo box of its own (which the source may remember, to reload it when its items change); the
// cell form by the short-lived editors of a table's cells, which nobody remembers. An index at or
// past the end has no value; indexOfItem answers the count for a text that is not an item.
// Main thread only.
class TWComboBoxDataSource {
public:
    virtual ~TWComboBoxDataSource() = default;

    virtual size_t numberOfItemsInComboBox(TWComboBox* comboBox) = 0;
    virtual QString comboBoxObjectValueForItemAtIndex(TWComboBox* comboBox, size_t index) = 0;
    virtual size_t comboBoxIndexOfItemWithStringValue(TWComboBox* comboBox, const QString& text) = 0;
    virtual QString comboBoxCompletedString(TWComboBox* comboBox, const QString& typed) = 0;

    virtual size_t numberOfItemsInComboBoxCell(TWComboBox* cell) = 0;
    virtual QString comboBoxCellObjectValueForItemAtIndex(TWComboBox* cell, size_t index) = 0;
    virtual size_t comboBoxCellIndexOfItemWithStringValue(TWComboBox* cell, const QString& text) = 0;
    virtual QString comboBoxCellCompletedString(TWComboBox* cell, const QString& typed) = 0;
};
