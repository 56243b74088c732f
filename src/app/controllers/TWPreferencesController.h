#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QPointer>

#include "FeObservable.h"
#include "TWKeyValueCoding.h"
#include "TWPanelController.h"

class QFontDialog;

// What the preferences sheet asks of the application once new preferences are written: restyle
// every table and field ("appPrefsChanged").
class TWApplicationPrefs {
public:
    virtual ~TWApplicationPrefs() = default;
    virtual void updateForPrefs() = 0;
};

// The preferences sheet: the display preferences and the import/export formats, edited in the
// sheet's own fields and written to the user defaults only on OK (each key that holds a value),
// followed by the application's updateForPrefs. Cancel writes nothing. The sheet's controls bind
// to its keys ("fontName", "fontSize", "rowColor", "dateFormat", "numberFormat", "showDecimals",
// and the derived "font" and "fontDescription"). Main thread only.
class TWPreferencesController : public TWPanelController, public fe::Observable, public TWKeyValueCoding {
    Q_OBJECT

public:
    explicit TWPreferencesController(QObject* parent = nullptr);
    ~TWPreferencesController() override;

    // Not owned. Without one, OK posts "appPrefsChanged" itself.
    void setApplication(TWApplicationPrefs* application) { m_application = application; }
    TWApplicationPrefs* application() const { return m_application; }

    static const std::vector<std::string>& keys();
    void setupFromDefaults();

    void showPanel(QObject* sender = nullptr) override;
    void aboutToEnd(bool ok) override;

    // The font named by "fontName" at "fontSize", or the system font of size 13.
    QFont font() const;
    void setFont(const QFont& font);
    // "<display name> - <whole point size>".
    QString fontDescription() const;
    // The shared font panel's change, handed on by the application or the panel itself.
    void changeFont(QFontDialog* sender);
    // Shows the shared font panel on the sheet's font.
    void showFonts(QObject* sender = nullptr);

    fe::Value valueForKey(const std::string& key) const override;
    void setValueForKey(const fe::Value& value, const std::string& key) override;

protected:
    std::vector<std::string> keysAffectedBy(const std::string& key) const override;

private:
    void change(const std::string& key, const std::function<void()>& set);

    TWApplicationPrefs* m_application = nullptr;
    bool m_showDecimals = false;
    std::optional<std::string> m_rowColor;
    std::optional<std::string> m_fontName;
    float m_fontSize = 0;
    int m_dateFormat = 0;
    int m_numberFormat = 0;
    QMetaObject::Connection m_fontPanelConnection;
};

// Builds the "Preferences" interface: the sheet's panel and its controller.
struct TWInterfaceObjects;
TWInterfaceObjects TWBuildPreferencesInterface(QObject* owner);
