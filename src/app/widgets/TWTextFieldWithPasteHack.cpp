/*
 * Handles three Ctrl keys inside the field itself. Accepting the ShortcutOverride makes Qt deliver
 * the key as an ordinary press instead of a shortcut; keyPressEvent then offers it to
 * performKeyEquivalent and passes other keys on to QLineEdit.
 */
#include "TWTextFieldWithPasteHack.h"

#include <QKeyEvent>

#include "TWInteraction.h"

namespace {

bool isKeyEquivalent(const QKeyEvent* event)
{
    // The keypad flag is ignored, but Ctrl must otherwise be alone: Ctrl-Shift-V is not taken.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    return event->key() == Qt::Key_V || event->key() == Qt::Key_A || event->key() == Qt::Key_Q;
}

}  // namespace

bool TWTextFieldWithPasteHack::performKeyEquivalent(QKeyEvent* event)
{
    if (!isKeyEquivalent(event)) return false;
    switch (event->key()) {
    case Qt::Key_V:
        paste();
        selectAll();
        break;
    case Qt::Key_A: selectAll(); break;
    case Qt::Key_Q: TWInteraction::current().terminate(); break;
    }
    return true;
}

bool TWTextFieldWithPasteHack::event(QEvent* event)
{
    // Claim the three keys before any window shortcut does.
    if (event->type() == QEvent::ShortcutOverride && isKeyEquivalent(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TWTextFieldWithPasteHack::keyPressEvent(QKeyEvent* event)
{
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
