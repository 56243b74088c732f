/*
 * Keeps a working copy of the display preferences between the stored defaults and the sheet.
 * Showing the sheet loads the copy, edits reach it by key through setValueForKey, and only OK
 * writes it back and announces the change. The font is not stored as such: it is composed from the
 * name and size keys, and setting it splits it into those two again.
 */
#include "TWPreferencesController.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

#include "FeUserDefaults.h"
#include "TWColorDefaults.h"
#include "TWDisplayPreferences.h"
#include "TWExceptionGuard.h"
#include "TWSharedPanels.h"
#include "TWSystemColors.h"

TWPreferencesController::TWPreferencesController(QObject* parent) : TWPanelController(parent)
{
    fe::UserDefaults& defaults = fe::UserDefaults::standard();
    // Only a missing entry is filled in, so a stored false survives.
    if (defaults.objectForKey(TWDisplayPreferences::kShowDecimalsKey).isNull())
        defaults.setBool(TWDisplayPreferences::kShowDecimalsKey, true);
}

TWPreferencesController::~TWPreferencesController()
{
    if (m_fontPanelConnection) disconnect(m_fontPanelConnection);
}

const std::vector<std::string>& TWPreferencesController::keys()
{
    // Both loading and saving walk this list; a preference left out of it would be neither read
    // from the defaults nor written to them.
    static const std::vector<std::string> sKeys = {
        TWDisplayPreferences::kFontNameKey,   TWDisplayPreferences::kFontSizeKey,     TWDisplayPreferences::kRowColorKey,
        TWDisplayPreferences::kDateFormatKey, TWDisplayPreferences::kNumberFormatKey, TWDisplayPreferences::kShowDecimalsKey};
    return sKeys;
}

std::vector<std::string> TWPreferencesController::keysAffectedBy(const std::string& key) const
{
    // Both derived values are computed from font(), which reads the name and the size, so a change
    // to either one alters both.
    if (key == TWDisplayPreferences::kFontNameKey || key == TWDisplayPreferences::kFontSizeKey) return {"font", "fontDescription"};
    return {};
}

void TWPreferencesController::change(const std::string& key, const std::function<void()>& set)
{
    willChangeValueForKey(key);
    set();
    didChangeValueForKey(key);
}

fe::Value TWPreferencesController::valueForKey(const std::string& key) const
{
    if (key == TWDisplayPreferences::kFontNameKey) return m_fontName ? fe::Value(*m_fontName) : fe::Value();
    if (key == TWDisplayPreferences::kFontSizeKey) return static_cast<double>(m_fontSize);
    if (key == TWDisplayPreferences::kRowColorKey) return m_rowColor ? fe::Value(*m_rowColor) : fe::Value();
    if (key == TWDisplayPreferences::kDateFormatKey) return m_dateFormat;
    if (key == TWDisplayPreferences::kNumberFormatKey) return m_numberFormat;
    if (key == TWDisplayPreferences::kShowDecimalsKey) return m_showDecimals;
    if (key == "font") return TWDisplayPreferences::valueForFont(font());
    if (key == "fontDescription") return fontDescription().toStdString();
    return {};
}

void TWPreferencesController::setValueForKey(const fe::Value& value, const std::string& key)
{
    auto optionalText = [&](std::optional<std::string>& field) {
        // A value that holds no string empties the field, which valueForKey then reports as null.
        change(key, [&] { field = value.string() ? std::optional<std::string>(*value.string()) : std::nullopt; });
    };
    if (key == TWDisplayPreferences::kFontNameKey)
        optionalText(m_fontName);
    else if (key == TWDisplayPreferences::kFontSizeKey)
        change(key, [&] { m_fontSize = static_cast<float>(value.toDouble()); });
    else if (key == TWDisplayPreferences::kRowColorKey)
        optionalText(m_rowColor);
    else if (key == TWDisplayPreferences::kDateFormatKey)
        change(key, [&] { m_dateFormat = value.toInt(); });
    else if (key == TWDisplayPreferences::kNumberFormatKey)
        change(key, [&] { m_numberFormat = value.toInt(); });
    else if (key == TWDisplayPreferences::kShowDecimalsKey)
        change(key, [&] { m_showDecimals = value.toBool(); });
    else if (key == "font") {
        // Goes through setFont, so the change notices are sent for the name and size keys. A value
        // that yields no font changes nothing, and fontDescription has no branch here because it
        // can only be read.
        if (std::optional<QFont> f = TWDisplayPreferences::fontFromValue(value)) setFont(*f);
    }
}

void TWPreferencesController::setupFromDefaults()
{
    fe::UserDefaults& defaults = fe::UserDefaults::standard();
    for (const std::string& key : keys()) {
        fe::Value value = defaults.objectForKey(key);
        if (!value.isNull()) {
            setValueForKey(value, key);
        } else if (key == TWDisplayPreferences::kRowColorKey) {
            // With no stored row colour, the second alternating system colour is used; at(1)
            // throws if the list has fewer than two.
            std::vector<QColor> system = TWSystemColors::alternatingRowBackgroundColors();
            setValueForKey(TWColorDefaults::textForColor(system.at(1)), key);
        }
    }
}

void TWPreferencesController::showPanel(QObject* sender)
{
    // Loading happens here and not in doShowPanel, so a sheet brought back by switchPanels keeps
    // its pending edits, while a fresh showing replaces them with the stored values.
    setupFromDefaults();
    TWPanelController::showPanel(sender);
}

void TWPreferencesController::aboutToEnd(bool ok)
{
    if (!ok) return;
    fe::UserDefaults& defaults = fe::UserDefaults::standard();
    for (const std::string& key : keys()) {
        fe::Value value = valueForKey(key);
        // An unset font name or row colour comes back null and is skipped, leaving its entry in
        // the defaults as it was.
        if (!value.isNull()) defaults.setObject(key, value);
    }
    // Told only after the loop has stored the values, so whoever reads the defaults in response
    // finds the new ones.
    if (m_application)
        m_application->updateForPrefs();
    else
        TWDisplayPreferences::postPrefsChanged();
}

QFont TWPreferencesController::font() const
{
    // Both parts are needed: a name with size 0 still gives the user font at the default size.
    if (m_fontName && m_fontSize != 0) {
        QFont named(QString::fromStdString(*m_fontName));
        named.setPointSizeF(m_fontSize);
        return named;
    }
    return TWDisplayPreferences::userFont(TWDisplayPreferences::kDefaultFontSize);
}

void TWPreferencesController::setFont(const QFont& font)
{
    // Two separate changes: after the first, font() already gives the new family but still the old
    // size.
    setValueForKey(font.family().toStdString(), TWDisplayPreferences::kFontNameKey);
    setValueForKey(font.pointSizeF(), TWDisplayPreferences::kFontSizeKey);
}

QString TWPreferencesController::fontDescription() const
{
    QFont f = font();
    // QFontInfo names the family actually matched, which can differ from the one asked for. The
    // size is cut to a whole number, so 12.5 shows as 12.
    return QStringLiteral("%1 - %2").arg(QFontInfo(f).family()).arg(static_cast<int>(f.pointSizeF()));
}

void TWPreferencesController::changeFont(QFontDialog* sender)
{
    if (sender) setFont(sender->currentFont());
}

void TWPreferencesController::showFonts(QObject*)
{
    QFontDialog* panel = TWSharedPanels::fontPanel();
    // The connection from an earlier call is dropped before setCurrentFont, which can itself emit
    // currentFontChanged; otherwise presetting the panel would come back through changeFont, and
    // each later choice would be handled twice.
    if (m_fontPanelConnection) disconnect(m_fontPanelConnection);
    panel->setCurrentFont(font());
    m_fontPanelConnection = connect(panel, &QFontDialog::currentFontChanged, this,
                                    TWExceptionGuard::wrap([this, panel] { changeFont(panel); }));
    panel->show();
    panel->raise();
    panel->activateWindow();
}
