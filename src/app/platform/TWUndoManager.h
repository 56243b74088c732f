#pragma once

class QUndoStack;
class QWidget;

// The undo manager of a window: one QUndoStack per top-level window, made on first use as a child
// of the window (so it goes with it). Editing actions that can be undone push onto it; actions
// whose effect cannot be taken back by those commands (deleting rows) clear it. Main thread only.
class TWUndoManager {
public:
    // The stack of `widget`'s window; null for a null widget.
    static QUndoStack* forWindow(QWidget* widget);
    // Empties the stack of `widget`'s window when it has one.
    static void clear(QWidget* widget);
};
