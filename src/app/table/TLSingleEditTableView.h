#pragma once

#include "PXGeneralTableView.h"

// A table whose cell editing never moves on: Return, Tab and Backtab end the edit where it is and
// the table takes the focus back.
class TLSingleEditTableView : public PXGeneralTableView {
    Q_OBJECT

public:
    using PXGeneralTableView::PXGeneralTableView;

protected:
    void textDidEndEditing(QWidget* editor, int movement) override;
};
