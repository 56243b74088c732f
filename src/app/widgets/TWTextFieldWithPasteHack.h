#pragma once

#include <QLineEdit>

// A text field that handles its own Ctrl-V (paste, then select everything), Ctrl-A (select
// everything) and Ctrl-Q (quit through the one terminate path), where a sheet or a window without
// an edit menu would not pass them on.
class TWTextFieldWithPasteHack : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // Answers whether the key was one of the three and was handled.
    bool performKeyEquivalent(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
