/*
 * Keeps a value and its displayed text in step. A value set from code, a new formatter or a
 * preference change reaches the text through redraw; typed text reaches the value through
 * takeTypedText, which is where objectValueChanged is emitted.
 */
#include "TWTextField.h"

#include "TWDisplayPreferences.h"
#include "TWExceptionGuard.h"

TWTextField::TWTextField(QWidget* parent) : QLineEdit(parent)
{
    m_prefsObserver = fe::NotificationCenter::defaultCenter().addObserver(
        TWDisplayPreferences::kAppPrefsChanged, nullptr,
        [this](const fe::Notification& notification) { appPrefsChanged(notification); });
    connect(this, &QLineEdit::editingFinished, this, [this] { TWExceptionGuard::run([this] { takeTypedText(); }); });
}

TWTextField::~TWTextField() = default;

void TWTextField::setFormatter(std::shared_ptr<TWFormatter> formatter)
{
    m_formatter = std::move(formatter);
    redraw();
}

void TWTextField::setObjectValue(const QVariant& value)
{
    m_objectValue = value;
    redraw();
}

void TWTextField::update(TWFormatter* formatter, bool showDecimals) { TWFormatter::update(formatter, showDecimals); }

void TWTextField::appPrefsChanged(const fe::Notification& notification)
{
    auto it = notification.userInfo.find("showDecimals");
    // A notification without the key counts as decimals off.
    bool showDecimals = it != notification.userInfo.end() && it->second.toBool();
    if (m_formatter) update(m_formatter.get(), showDecimals);
    redraw();
}

void TWTextField::redraw()
{
    if (!m_objectValue.isValid()) return;
    setText(m_formatter ? m_formatter->stringForObjectValue(m_objectValue) : m_objectValue.toString());
}

void TWTextField::takeTypedText()
{
    if (!m_formatter) {
        m_objectValue = text();
        emit objectValueChanged();
        return;
    }
    // Blank text means no value and is not offered to the formatter.
    if (text().trimmed().isEmpty()) {
        m_objectValue = QVariant();
        emit objectValueChanged();
        return;
    }
    std::optional<QVariant> value = m_formatter->objectValueForString(text());
    // Unreadable text leaves the value alone, so the old one is drawn again and no signal is sent.
    if (!value) {
        redraw();
        return;
    }
    m_objectValue = *value;
    // Drawing from the value gives the typed text the formatter's form before listeners hear of
    // the change.
    redraw();
    emit objectValueChanged();
}
