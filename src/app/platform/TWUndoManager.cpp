/*
 * Finds a window's undo stack by object name among the window's children, so no separate table of
 * windows is kept.
 */
#include "TWUndoManager.h"

#include <QUndoStack>
#include <QWidget>

namespace {

constexpr const char kStackName[] = "TWUndoManager";

// A dialog is itself a child of its parent window, so a deeper search could return the dialog's
// stack.
QUndoStack* existing(QWidget* window) { return window->findChild<QUndoStack*>(kStackName, Qt::FindDirectChildrenOnly); }

}  // namespace

QUndoStack* TWUndoManager::forWindow(QWidget* widget)
{
    if (!widget) return nullptr;
    QWidget* window = widget->window();
    if (QUndoStack* stack = existing(window)) return stack;
    auto* stack = new QUndoStack(window);
    // Without the name, existing() would miss this stack and each call would add another.
    stack->setObjectName(kStackName);
    return stack;
}

void TWUndoManager::clear(QWidget* widget)
{
    if (!widget) return;
    if (QUndoStack* stack = existing(widget->window())) stack->clear();
}
