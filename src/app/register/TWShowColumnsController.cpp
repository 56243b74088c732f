/*
 * Hooks the column sheet's opening and closing: refresh the document's dialog before showing,
 * apply it after OK.
 */
#include "TWShowColumnsController.h"

#include "TLDesktopDocument.h"

void TWShowColumnsController::showPanel(QObject* sender)
{
    if (m_document) m_document->updateColumnsDialog();
    TWPanelController::showPanel(sender);
}

void TWShowColumnsController::aboutToEnd(bool ok)
{
    if (ok && m_document) m_document->updateColumnsFromDialog();
}
