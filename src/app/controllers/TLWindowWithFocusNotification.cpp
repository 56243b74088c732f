/*
 * Filters the application-wide focus signal down to one panel: every change reaches focusChanged,
 * which passes on those touching a widget of this panel to the delegate. makeFirstResponder moves
 * the focus from code and tells the delegate itself while the panel is inactive.
 */
#include "TLWindowWithFocusNotification.h"

#include <QApplication>

#include "TWExceptionGuard.h"
#include "TWPanelDelegate.h"

TLWindowWithFocusNotification::TLWindowWithFocusNotification(QWidget* parent) : TWPanel(parent)
{
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &TLWindowWithFocusNotification::focusChanged);
}

TLWindowWithFocusNotification::~TLWindowWithFocusNotification() { disconnect(m_focusConnection); }

bool TLWindowWithFocusNotification::makeFirstResponder(QWidget* widget)
{
    if (widget && (widget->window() != this || !widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus))
        return false;
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
    else if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // Qt announces focus changes only in the active window; an inactive panel is told here.
    if (!isActiveWindow() && delegate()) {
        TWPanelDelegate* target = delegate();
        TWExceptionGuard::run([&] { target->windowDidChangeFocus(this); });
    }
    return true;
}

void TLWindowWithFocusNotification::focusChanged(QWidget* old, QWidget* now)
{
    // Moves into the panel, out of it and within it all count; testing `old` too catches focus
    // leaving for another window, when `now` may be null.
    bool mine = (now && now->window() == this) || (old && old->window() == this);
    if (!mine || !delegate()) return;
    TWPanelDelegate* target = delegate();
    TWExceptionGuard::run([&] { target->windowDidChangeFocus(this); });
}
