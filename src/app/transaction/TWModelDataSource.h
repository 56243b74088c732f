#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "FeDynamicArray.h"
#include "TWComboBoxDataSource.h"

class FeBase;
class TWComboBox;

// The items of a combo box (the payee, category and class boxes of the transaction sheet and the
// split table's cells): the texts of a live array's records, in the array's order, kept current as
// records are created, renamed or deleted. Each member of the family names its array; the base
// makes none and lists nothing.
//
// The array is made, and the texts built, on first use. A record without a text lists as a null
// placeholder, which no completion and no look-up matches. Completion takes the first text that
// begins with the typed one ignoring case (full Unicode folding), else answers the typed text.
//
// Ownership: the array is owned; its records are the default connection's. The combo box last
// asking for its item count is remembered through a guarded pointer and reloaded when the texts
// change. Main thread only; a first use without a default database fails the array's assertion.
class TWModelDataSource : public FeDynamicArrayDelegate, public TWComboBoxDataSource {
public:
    // An element's text; none for the null placeholder.
    using ValueSelector = std::function<std::optional<std::string>(const FeBase& record)>;

    explicit TWModelDataSource(ValueSelector valueSelector);
    ~TWModelDataSource() override;
    TWModelDataSource(const TWModelDataSource&) = delete;
    TWModelDataSource& operator=(const TWModelDataSource&) = delete;

    // The live array of the member; none in the base.
    virtual std::unique_ptr<FeDynamicArray> createDynamicArray() { return nullptr; }

    size_t numberOfItems();
    // None at or past the end, and for a null placeholder.
    std::optional<std::string> objectValueForItemAtIndex(size_t index);
    // The first text equal to `text` ignoring case; the number of texts when there is none.
    size_t indexOfItemWithStringValue(const std::string& text);
    std::string completedString(const std::string& typed);
    const std::vector<std::optional<std::string>>& values();

    // FeDynamicArrayDelegate: the texts are built again and the remembered combo box reloads.
    void arrayChanged() override;

    // TWComboBoxDataSource.
    size_t numberOfItemsInComboBox(TWComboBox* comboBox) override;
    QString comboBoxObjectValueForItemAtIndex(TWComboBox* comboBox, size_t index) override;
    size_t comboBoxIndexOfItemWithStringValue(TWComboBox* comboBox, const QString& text) override;
    QString comboBoxCompletedString(TWComboBox* comboBox, const QString& typed) override;
    size_t numberOfItemsInComboBoxCell(TWComboBox* cell) override;
    QString comboBoxCellObjectValueForItemAtIndex(TWComboBox* cell, size_t index) override;
    size_t comboBoxCellIndexOfItemWithStringValue(TWComboBox* cell, const QString& text) override;
    QString comboBoxCellCompletedString(TWComboBox* cell, const QString& typed) override;

private:
    void prepare();
    void buildValues();

    ValueSelector m_valueSelector;
    std::unique_ptr<FeDynamicArray> m_array;
    std::vector<std::optional<std::string>> m_values;
    bool m_prepared = false;
    QPointer<TWComboBox> m_comboBox;
};
