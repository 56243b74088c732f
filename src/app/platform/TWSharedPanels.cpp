/*
 * Hands out one font dialog and one colour dialog, each made on first request and then returned
 * again by later calls. Showing and raising them is left to the caller.
 */
#include "TWSharedPanels.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QPointer>

#include "TWStrings.h"

QFontDialog* TWSharedPanels::fontPanel()
{
    static QPointer<QFontDialog> sPanel;
    // The QPointer turns null if the dialog is deleted elsewhere, so the next call makes a new
    // one.
    if (!sPanel) {
        sPanel = new QFontDialog;
        sPanel->setWindowTitle(TWStrings::tr("Fonts"));
        sPanel->setOption(QFontDialog::NoButtons);
        sPanel->setWindowModality(Qt::NonModal);
    }
    return sPanel;
}

QColorDialog* TWSharedPanels::colorPanel()
{
    static QPointer<QColorDialog> sPanel;
    if (!sPanel) {
        sPanel = new QColorDialog;
        sPanel->setWindowTitle(TWStrings::tr("Colors"));
        sPanel->setOption(QColorDialog::NoButtons);
        sPanel->setWindowModality(Qt::NonModal);
    }
    return sPanel;
}
