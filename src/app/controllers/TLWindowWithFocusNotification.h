#pragma once

#include <QMetaObject>

#include "TWPanel.h"

// A panel that tells its delegate after every change of focus within it (windowDidChangeFocus),
// so a sheet can follow the field being edited.
class TLWindowWithFocusNotification : public TWPanel {
    Q_OBJECT

public:
    explicit TLWindowWithFocusNotification(QWidget* parent = nullptr);
    ~TLWindowWithFocusNotification() override;

    // Makes `widget` the focus and answers whether it took it; the delegate then hears of it.
    bool makeFirstResponder(QWidget* widget);
    // The panel's own version does nothing; the delegate's is the one that is told.
    void windowDidChangeFocus() {}

private:
    void focusChanged(QWidget* old, QWidget* now);

    QMetaObject::Connection m_focusConnection;
};
