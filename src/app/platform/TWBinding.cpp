/*
 * Ties each control to one key in two halves that start at the same place. observe fills the
 * control, then repeats that refresh on each announced change of the key; for editable controls, a
 * signal connection carries the user's edit back through setValueForKey. Refreshes block the
 * control's signals, so showing a value never counts as an edit and cannot loop back into the
 * object. The bind functions keep no state of their own: the lambdas hold raw pointers to control
 * and target.
 */
#include "TWBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>

#include "TWColorDefaults.h"
#include "TWColorWell.h"
#include "TWExceptionGuard.h"

namespace {

// Holds a binding's observation for as long as the control lives.
class BindingHolder : public QObject {
public:
    BindingHolder(QObject* control, fe::ObserverToken token) : QObject(control), m_token(std::move(token)) {}

private:
    fe::ObserverToken m_token;
};

}  // namespace

void TWBinding::observe(QObject* control, Target target, const std::string& key, std::function<void()> refresh)
{
    // The first refresh runs before anything is observed or connected, so the control already
    // shows the stored value when the caller gets it back.
    refresh();
    // The holder is a child of the control, so Qt deletes it, and the token with it, when the
    // control goes; no one else keeps the pointer.
    new BindingHolder(control, target.observable->observeValue(key, [refresh](fe::Observable&, const std::string&) { refresh(); }));
}

void TWBinding::bindChecked(QCheckBox* box, Target target, const std::string& key)
{
    observe(box, target, key, [box, target, key] {
        QSignalBlocker block(box);
        box->setChecked(target.values->valueForKey(key).toBool());
    });
    QObject::connect(box, &QCheckBox::toggled, box, TWExceptionGuard::wrap([target, key](bool checked) {
                         target.values->setValueForKey(checked, key);
                     }));
}

void TWBinding::bindSelectedIndex(QComboBox* box, Target target, const std::string& key)
{
    observe(box, target, key, [box, target, key] {
        QSignalBlocker block(box);
        box->setCurrentIndex(target.values->valueForKey(key).toInt());
    });
    // Fill the box before binding it: adding the first item to an empty combo box normally selects
    // index 0, and that signal would overwrite the stored value.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, TWExceptionGuard::wrap([target, key](int index) {
                         target.values->setValueForKey(index, key);
                     }));
}

void TWBinding::bindValue(QDoubleSpinBox* box, Target target, const std::string& key)
{
    observe(box, target, key, [box, target, key] {
        // The box clamps and rounds what it shows. With two decimals, 1.239 appears as 1.24, and
        // the blocked signal keeps 1.239 in the object until the user edits.
        QSignalBlocker block(box);
        box->setValue(target.values->valueForKey(key).toDouble());
    });
    QObject::connect(box, &QDoubleSpinBox::valueChanged, box, TWExceptionGuard::wrap([target, key](double value) {
                         target.values->setValueForKey(value, key);
                     }));
}

void TWBinding::bindText(QLabel* label, Target target, const std::string& key)
{
    observe(label, target, key, [label, target, key] {
        fe::Value value = target.values->valueForKey(key);
        label->setText(value.string() ? QString::fromStdString(*value.string()) : QString());
    });
}

void TWBinding::bindText(QLineEdit* field, Target target, const std::string& key)
{
    observe(field, target, key, [field, target, key] {
        fe::Value value = target.values->valueForKey(key);
        QSignalBlocker block(field);
        field->setText(value.string() ? QString::fromStdString(*value.string()) : QString());
    });
    // editingFinished comes on Return or loss of focus, so half-typed text is not stored. A
    // cleared field stores an empty string, not null.
    QObject::connect(field, &QLineEdit::editingFinished, field, TWExceptionGuard::wrap([field, target, key] {
                         target.values->setValueForKey(field->text().toStdString(), key);
                     }));
}

void TWBinding::bindColor(TWColorWell* well, Target target, const std::string& key)
{
    observe(well, target, key, [well, target, key] {
        fe::Value value = target.values->valueForKey(key);
        std::optional<QColor> color = value.string() ? TWColorDefaults::colorFromText(*value.string()) : std::nullopt;
        QSignalBlocker block(well);
        // An invalid QColor means no colour in both directions: null or unreadable text shows as
        // one, and a well set to one stores null.
        well->setColor(color.value_or(QColor()));
    });
    QObject::connect(well, &TWColorWell::colorChanged, well, TWExceptionGuard::wrap([target, key](const QColor& color) {
                         target.values->setValueForKey(color.isValid() ? fe::Value(TWColorDefaults::textForColor(color))
                                                                       : fe::Value(),
                                                       key);
                     }));
}
