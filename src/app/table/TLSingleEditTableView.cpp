/*
 * Masks the movement that ended a cell edit before the base class acts on it.
 */
#include "TLSingleEditTableView.h"

void TLSingleEditTableView::textDidEndEditing(QWidget* editor, int movement)
{
    if (movement == kReturnTextMovement || movement == kTabTextMovement || movement == kBacktabTextMovement)
        movement = kOtherTextMovement;
    PXGeneralTableView::textDidEndEditing(editor, movement);
    // Runs for every movement, cancel included.
    setFocus(Qt::OtherFocusReason);
}
