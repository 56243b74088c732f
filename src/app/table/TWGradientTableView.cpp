/*
 * Paints a table's background as a vertical gradient with a title image near its foot, and picks
 * the row under the pointer before handing out the context menu. The colours are set on
 * construction and again in awakeFromNib, while the image is loaded only as long as it is null.
 */
#include "TWGradientTableView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

#include "TWResources.h"

TWGradientTableView::TWGradientTableView(QWidget* parent) : PXGeneralTableView(parent) { setupGradient(); }

void TWGradientTableView::setupGradient()
{
    m_startColor = QColor::fromRgbF(0.734375f, 0.85546875f, 0.71484375f, 1.0f);
    m_endColor = QColor(Qt::white);
    if (m_titleImage.isNull()) m_titleImage = TWResources::image(QStringLiteral("tellomar_title"));
}

void TWGradientTableView::awakeFromNib()
{
    PXGeneralTableView::awakeFromNib();
    setupGradient();
}

void TWGradientTableView::drawBackgroundInClipRect(QPainter& painter, const QRect& clip)
{
    // The frame is the whole table, scrolled with it, and at least as tall as the view.
    int rows = model() ? model()->rowCount() : 0;
    // Adding the scroll offset to the height keeps the frame's foot at or below the viewport's:
    // with a viewport of 400, an offset of 100 and 300 of rows, it runs from -100 to 400.
    QRect frame(-horizontalOffset(), -verticalOffset(), std::max(viewport()->width(), horizontalHeader()->length()),
                std::max(viewport()->height() + verticalOffset(), rows * rowPitch()));
    // At 270 degrees in the table's flipped space the start colour is at the bottom.
    QLinearGradient gradient(frame.bottomLeft(), frame.topLeft());
    gradient.setColorAt(0.0, m_startColor);
    gradient.setColorAt(1.0, m_endColor);
    painter.save();
    painter.setClipRect(clip);
    painter.fillRect(frame, gradient);
    if (!m_titleImage.isNull()) {
        QPointF at(frame.x() + frame.width() * 0.5 - m_titleImage.width() * 0.5,
                   frame.y() + frame.height() - m_titleImage.height() - 10.0);
        painter.drawImage(at, m_titleImage);
    }
    painter.restore();
}

QMenu* TWGradientTableView::menuForEvent(QPoint position)
{
    int row = rowAt(position.y());
    // A negative row means no row was hit; the selection then stays as it was, and the menu is
    // returned all the same.
    if (row >= 0) selectRowIndexes({row});
    return menu();
}
