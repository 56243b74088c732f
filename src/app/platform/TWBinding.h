#pragma once

#include <string>

#include "FeObservable.h"
#include "TWKeyValueCoding.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QObject;
class TWColorWell;

// Bindings between controls and a key of an object with key-value access and observation (a
// controller or a values proxy), in both directions: the control shows the value now and after
// every announced change, and the user's edits are set on the object. A binding lives as long
// as its control; the object must outlive the control.
class TWBinding {
public:
    struct Target {
        fe::Observable* observable;
        TWKeyValueCoding* values;
    };
    template <class T>
    static Target of(T* object)
    {
        return {object, object};
    }

    static void bindChecked(QCheckBox* box, Target target, const std::string& key);
    // The selected index is the integer value.
    static void bindSelectedIndex(QComboBox* box, Target target, const std::string& key);
    static void bindValue(QDoubleSpinBox* box, Target target, const std::string& key);
    // Read-only: the label shows the value's text.
    static void bindText(QLabel* label, Target target, const std::string& key);
    static void bindText(QLineEdit* field, Target target, const std::string& key);
    // The value is a colour text ("RGBA ..."); none shows no colour.
    static void bindColor(TWColorWell* well, Target target, const std::string& key);

private:
    static void observe(QObject* control, Target target, const std::string& key, std::function<void()> refresh);
};
