#pragma once

#include <QLinearGradient>

#include "PXGeneralTableView.h"

// A table drawn over a soft green-to-white gradient with the application's title image at the
// bottom. A right click always selects the clicked row alone.
class TWGradientTableView : public PXGeneralTableView {
    Q_OBJECT

public:
    explicit TWGradientTableView(QWidget* parent = nullptr);

    void setupGradient();
    void awakeFromNib() override;
    QMenu* menuForEvent(QPoint position) override;

    QColor gradientStartColor() const { return m_startColor; }
    QColor gradientEndColor() const { return m_endColor; }

protected:
    void drawBackgroundInClipRect(QPainter& painter, const QRect& clip) override;

private:
    QColor m_startColor;
    QColor m_endColor;
    QImage m_titleImage;
};
