#pragma once

#include <QColor>
#include <QMetaObject>
#include <QPushButton>

// A button that shows a colour; clicking it brings up the shared colour panel on that colour, and
// the panel's changes become the well's colour while it is the active well.
class TWColorWell : public QPushButton {
    Q_OBJECT

public:
    explicit TWColorWell(QWidget* parent = nullptr);
    ~TWColorWell() override;

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // Makes this the well the colour panel edits, and shows the panel.
    void activate();
    void deactivate();
    bool isActive() const { return static_cast<bool>(m_panelConnection); }

signals:
    void colorChanged(const QColor& color);

private:
    QColor m_color;
    QMetaObject::Connection m_panelConnection;
};
