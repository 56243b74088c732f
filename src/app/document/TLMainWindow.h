#pragma once

#include <QMainWindow>
#include <QPointer>

#include "TLDesktopDocument.h"

// The document's main window: the tabs of the register, reports, budgets and reconciliation, and
// the menu bar whose items the document validates and performs. The user's close box ends the
// application by its normal way (on this platform there is no menu bar without a window); the
// document's own closeWindows only closes it. Does not own the document.
class TLMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit TLMainWindow(TLDesktopDocument* document, QWidget* parent = nullptr);

    TLDesktopDocument* document() const { return m_document; }
    // Enables each menu item exactly when the document validates its action.
    void validateMenuActions();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<TLDesktopDocument> m_document;
};

// Builds the "TLDesktopDocument" interface for the document that owns it (the owner must be one):
// the main window (first of the objects) with its tabs, the accounts list and its controller, the
// register table with its ten columns in tag order, the header's columns menu, the column sheet's
// check boxes, the Set Password sheet and the menu bar; then sends the document awakeFromNib.
// The window is a top-level window owned by the caller; everything else is its child.
struct TWInterfaceObjects;
TWInterfaceObjects TWBuildDesktopDocumentInterface(QObject* owner);
