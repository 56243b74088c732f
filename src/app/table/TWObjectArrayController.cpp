/*
 * Holds the part of the array controller that does not depend on the object type: storing the sort
 * descriptors and keeping the selection a sorted set of valid rows.
 */
#include "TWObjectArrayController.h"

void TWArrayControllerBase::setSortDescriptors(TWSortDescriptors descriptors)
{
    if (descriptors == m_sortDescriptors) return;
    m_sortDescriptors = std::move(descriptors);
    rearrangeObjects();
}

bool TWArrayControllerBase::setSelectionIndexes(std::vector<int> indexes)
{
    std::vector<int> before = m_selection;
    replaceSelection(std::move(indexes));
    return before != m_selection;
}

std::vector<int> TWArrayControllerBase::sanitized(std::vector<int> indexes) const
{
    int rows = numberOfRows();
    std::erase_if(indexes, [rows](int i) { return i < 0 || i >= rows; });
    std::sort(indexes.begin(), indexes.end());
    // std::unique drops only neighbouring duplicates, so the sort must come first: with four rows,
    // {5, 2, 2, -1} ends as {2}.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

void TWArrayControllerBase::replaceSelection(std::vector<int> indexes)
{
    indexes = sanitized(std::move(indexes));
    // Compared after cleaning, so another order or repeats of the same rows emit no signal.
    if (indexes == m_selection) return;
    m_selection = std::move(indexes);
    emit selectionChanged();
}
