/*
 * Turns the records of a live array into the texts a combo box lists, looks up and completes.
 * Queries from a box or a table cell end in values(), which builds the array and texts on first
 * use. After that the array's change notice rebuilds the whole list, so positions in the texts
 * keep matching positions in the array.
 */
#include "TWModelDataSource.h"

#include "FeUnicode.h"
#include "TWComboBox.h"

TWModelDataSource::TWModelDataSource(ValueSelector valueSelector) : m_valueSelector(std::move(valueSelector)) {}

TWModelDataSource::~TWModelDataSource()
{
    // The array outlives this body by a moment, so it is detached first and cannot call back into
    // a half-destroyed object.
    if (m_array) m_array->setDelegate(nullptr);
}

void TWModelDataSource::prepare()
{
    if (m_prepared) return;
    m_prepared = true;
    // This virtual call waits for first use because a constructor would reach only the base
    // version, which returns null.
    m_array = createDynamicArray();
    buildValues();
    if (m_array) m_array->setDelegate(this);
}

void TWModelDataSource::buildValues()
{
    m_values.clear();
    if (!m_array) return;
    m_values.reserve(m_array->count());
    // A record without a text still takes a slot; skipping it would shift every later index.
    for (FeBase* record : m_array->array()) m_values.push_back(m_valueSelector(*record));
}

const std::vector<std::optional<std::string>>& TWModelDataSource::values()
{
    prepare();
    return m_values;
}

size_t TWModelDataSource::numberOfItems() { return values().size(); }

std::optional<std::string> TWModelDataSource::objectValueForItemAtIndex(size_t index)
{
    const auto& texts = values();
    return index < texts.size() ? texts[index] : std::nullopt;
}

size_t TWModelDataSource::indexOfItemWithStringValue(const std::string& text)
{
    const auto& texts = values();
    const std::string folded = fe::foldCase(text);
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] && fe::foldCase(*texts[i]) == folded) return i;
    return texts.size();
}

std::string TWModelDataSource::completedString(const std::string& typed)
{
    const std::string folded = fe::foldCase(typed);
    for (const std::optional<std::string>& text : values()) {
        if (!text || text->size() < typed.size()) continue;
        const std::string candidate = fe::foldCase(*text);
        // Both sides are folded, but the record's own spelling is returned: typed "gro" gives
        // "Groceries".
        if (candidate.compare(0, folded.size(), folded) == 0) return *text;
    }
    return typed;
}

void TWModelDataSource::arrayChanged()
{
    // Rebuild before reloading, since the box may ask for the new texts at once.
    buildValues();
    if (m_comboBox) m_comboBox->reloadData();
}

size_t TWModelDataSource::numberOfItemsInComboBox(TWComboBox* comboBox)
{
    m_comboBox = comboBox;
    return numberOfItems();
}

QString TWModelDataSource::comboBoxObjectValueForItemAtIndex(TWComboBox*, size_t index)
{
    std::optional<std::string> text = objectValueForItemAtIndex(index);
    return text ? QString::fromStdString(*text) : QString();
}

size_t TWModelDataSource::comboBoxIndexOfItemWithStringValue(TWComboBox*, const QString& text)
{
    return indexOfItemWithStringValue(text.toStdString());
}

QString TWModelDataSource::comboBoxCompletedString(TWComboBox*, const QString& typed)
{
    return QString::fromStdString(completedString(typed.toStdString()));
}

// Unlike the box variant, this does not remember the cell, so arrayChanged never reloads it.
size_t TWModelDataSource::numberOfItemsInComboBoxCell(TWComboBox*) { return numberOfItems(); }

QString TWModelDataSource::comboBoxCellObjectValueForItemAtIndex(TWComboBox* cell, size_t index)
{
    return comboBoxObjectValueForItemAtIndex(cell, index);
}

size_t TWModelDataSource::comboBoxCellIndexOfItemWithStringValue(TWComboBox* cell, const QString& text)
{
    return comboBoxIndexOfItemWithStringValue(cell, text);
}

QString TWModelDataSource::comboBoxCellCompletedString(TWComboBox* cell, const QString& typed)
{
    return comboBoxCompletedString(cell, typed);
}
