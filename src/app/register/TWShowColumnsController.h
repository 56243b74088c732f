#pragma once

#include <QPointer>

#include "TWPanelController.h"

class TLDesktopDocument;

// The column sheet of the register: its check boxes show the register's present columns when it
// opens, and OK shows exactly the ticked ones and writes them to the user defaults (Cancel changes
// nothing). The document (an outlet, not owned) holds the check boxes and the columns. Main thread
// only.
class TWShowColumnsController : public TWPanelController {
    Q_OBJECT

public:
    explicit TWShowColumnsController(QObject* parent = nullptr) : TWPanelController(parent) {}

    void setDocument(TLDesktopDocument* document) { m_document = document; }
    TLDesktopDocument* document() const { return m_document; }

    void showPanel(QObject* sender = nullptr) override;
    void aboutToEnd(bool ok) override;

private:
    QPointer<TLDesktopDocument> m_document;
};
