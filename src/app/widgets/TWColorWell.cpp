/*
 * Ties colour buttons to one shared colour dialog. Activating a well releases the one active
 * before, loads its own colour into the dialog and then listens to it, so that the dialog's
 * changes arrive at setColor. sActiveWell points to the well that holds the dialog, and the
 * destructor clears it through deactivate.
 */
#include "TWColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include "TWSharedPanels.h"

namespace {

// Every well that is not the one just activated lets go of the panel.
TWColorWell* sActiveWell = nullptr;

}  // namespace

TWColorWell::TWColorWell(QWidget* parent) : QPushButton(parent)
{
    setMinimumSize(44, 24);
    connect(this, &QPushButton::clicked, this, &TWColorWell::activate);
}

TWColorWell::~TWColorWell() { deactivate(); }

void TWColorWell::setColor(const QColor& color)
{
    if (color == m_color) return;
    m_color = color;
    QPixmap swatch(28, 14);
    swatch.fill(color.isValid() ? color : QColor(Qt::transparent));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    emit colorChanged(color);
}

void TWColorWell::activate()
{
    if (sActiveWell && sActiveWell != this) sActiveWell->deactivate();
    sActiveWell = this;
    QColorDialog* panel = TWSharedPanels::colorPanel();
    disconnect(m_panelConnection);
    // Any earlier connection is dropped before this call and the new one is made after it, so
    // loading the colour does not come back as a change.
    panel->setCurrentColor(m_color);
    m_panelConnection = connect(panel, &QColorDialog::currentColorChanged, this, &TWColorWell::setColor);
    panel->show();
    panel->raise();
}

void TWColorWell::deactivate()
{
    if (m_panelConnection) disconnect(m_panelConnection);
    m_panelConnection = {};
    if (sActiveWell == this) sActiveWell = nullptr;
}
