#pragma once

#include <optional>
#include <vector>

#include <QPixmap>
#include <QPoint>
#include <QSize>

class PXGeneralTableView;
class QKeyEvent;

// The optional hooks a table asks its delegate. The base versions answer what the table does
// without a delegate.
class PXGeneralTableViewDelegate {
public:
    virtual ~PXGeneralTableViewDelegate() = default;

    // false: the table ignores the key.
    virtual bool tableViewShouldHandleKeyDown(PXGeneralTableView* table, QKeyEvent* event) { return true; }
    // Cell editing ends with `movement` (PXGeneralTableView::TextMovement) in `column`, `row`;
    // false: editing ends without moving on and the table takes the focus.
    virtual bool tableViewShouldAllowTextMovement(PXGeneralTableView* table, int movement, int column, int row)
    {
        return true;
    }
    // A drag starts: an image replaces the dragged one; `position` (the image's hot spot) may be
    // changed.
    virtual std::optional<QPixmap> tableViewDragImageForSelectedRows(PXGeneralTableView* table, const std::vector<int>& rows,
                                                                     const std::vector<int>& columns, QPoint* position,
                                                                     QSize imageSize)
    {
        return std::nullopt;
    }
    virtual bool tableViewShouldSlidebackDragImage(PXGeneralTableView* table) { return true; }
    // A drag ended with no operation or the delete operation; `endedAt` in global coordinates.
    virtual void tableViewDragFailed(PXGeneralTableView* table, unsigned operation, QPoint endedAt, bool isInside) {}
};
