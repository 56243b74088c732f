/*
 * Stacks step labels in a column and highlights one at a time. Each cell carries its tag as a
 * dynamic property, by which cellWithTag finds it; where tags repeat, the cell added first is
 * found.
 */
#include "TWStepList.h"

#include <QPalette>
#include <QVBoxLayout>

namespace {
constexpr char kTagProperty[] = "tag";
}

TWStepList::TWStepList(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
}

QLabel* TWStepList::addCell(const QString& title, int tag)
{
    auto* cell = new QLabel(title, this);
    cell->setProperty(kTagProperty, tag);
    cell->setObjectName(QStringLiteral("step%1").arg(tag));
    cell->setMargin(4);
    cell->setForegroundRole(QPalette::WindowText);
    // This colour is painted only while autoFillBackground is on, which is what selecting a cell
    // switches.
    cell->setBackgroundRole(QPalette::Highlight);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The constructor's stretch stays last: with two cells count() is 3, so the new cell goes in
    // at 2.
    column->insertWidget(column->count() - 1, cell);
    m_cells.push_back(cell);
    return cell;
}

QLabel* TWStepList::cellWithTag(int tag) const
{
    for (QLabel* cell : m_cells)
        if (cell->property(kTagProperty).toInt() == tag) return cell;
    return nullptr;
}

void TWStepList::selectCellWithTag(int tag)
{
    if (m_selected) {
        m_selected->setAutoFillBackground(false);
        m_selected->setForegroundRole(QPalette::WindowText);
    }
    m_selected = cellWithTag(tag);
    if (m_selected) {
        m_selected->setAutoFillBackground(true);
        m_selected->setForegroundRole(QPalette::HighlightedText);
    }
}
