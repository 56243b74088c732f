#pragma once

#include <vector>

#include <QLabel>
#include <QWidget>

// The list of a wizard's steps, one cell per step with its tag, in a column. One cell at a time is
// selected (shown highlighted); fonts are the owner's to set. Cells are not clickable: the wizard
// moves through its steps itself.
class TWStepList : public QWidget {
    Q_OBJECT

public:
    explicit TWStepList(QWidget* parent = nullptr);

    QLabel* addCell(const QString& title, int tag);
    QLabel* cellWithTag(int tag) const;
    const std::vector<QLabel*>& cells() const { return m_cells; }

    // No cell selected: nullptr.
    QLabel* selectedCell() const { return m_selected; }
    // An unknown tag selects nothing.
    void selectCellWithTag(int tag);

private:
    std::vector<QLabel*> m_cells;
    QLabel* m_selected = nullptr;
};
