#pragma once

#include <memory>

#include <QLineEdit>
#include <QVariant>

#include "FeNotificationCenter.h"
#include "TWFormatter.h"

// A text field showing an object value through a formatter. An amount field's money format
// follows the "showDecimals" preference: on "appPrefsChanged" the formatter gains or drops its
// decimals and the field redraws at once. Typed text that the formatter reads becomes the value
// when editing ends; text it cannot read is put back. Main thread only.
class TWTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit TWTextField(QWidget* parent = nullptr);
    ~TWTextField() override;

    void setFormatter(std::shared_ptr<TWFormatter> formatter);
    const std::shared_ptr<TWFormatter>& formatter() const { return m_formatter; }
    void setObjectValue(const QVariant& value);
    const QVariant& objectValue() const { return m_objectValue; }

    void appPrefsChanged(const fe::Notification& notification);
    static void update(TWFormatter* formatter, bool showDecimals);
    // Shows the value through the formatter again.
    void redraw();

signals:
    void objectValueChanged();

private:
    void takeTypedText();

    std::shared_ptr<TWFormatter> m_formatter;
    QVariant m_objectValue;
    fe::ObserverToken m_prefsObserver;
};
