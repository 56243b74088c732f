/*
 * Drives the preferences sheet through its real controls and checks what reaches the user defaults
 * and who is told about it. The fixture builds the controller from the registry's "Preferences"
 * interface and collects the change notifications in posted. Showing the panel copies the defaults
 * into the controller's own values; the controls and the font panel change those copies, and OK
 * writes them back and announces the change once. Tests therefore set defaults before showPanel()
 * and look for written values only after OK. The last test builds the controller without the
 * fixture, on a store of its own.
 */
#include "TWPreferencesController.h"

#include <QtTest/QTest>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "PXGeneralTableView.h"
#include "TWAppTest.h"
#include "TWColorDefaults.h"
#include "TWCurrencyFormatter.h"
#include "TWDisplayPreferences.h"
#include "TWInterfaceRegistry.h"
#include "TWSharedPanels.h"
#include "TWSystemColors.h"
#include "TWTestCurrency.h"
#include "TWTestTables.h"
#include "TWTextField.h"

namespace {

class TWPreferencesControllerTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        m_window.show();
        m_interface = *TWInterfaceRegistry::standard().instantiate("Preferences", nullptr);
        controller = m_interface.object<TWPreferencesController>("preferencesController");
        // A fatal failure in SetUp() keeps the test body from running, so the tests use controller
        // without checking it again.
        ASSERT_NE(nullptr, controller);
        controller->setMainWindow(&m_window);
        m_observer = fe::NotificationCenter::defaultCenter().addObserver(
            TWDisplayPreferences::kAppPrefsChanged, nullptr, [this](const fe::Notification& n) { posted.push_back(n); });
    }
    void TearDown() override
    {
        // The interface's objects are deleted while the base fixture is still up; controller
        // dangles from here on.
        m_interface.deleteAll();
        TWAppTest::TearDown();
    }
    template <class T>
    T* control(const char* name)
    {
        // Looks the control up by object name and type below the panel. A name that matches
        // nothing gives null, so the names used in the tests must agree with those in the
        // interface.
        return controller->panel()->findChild<T*>(name);
    }

    QWidget m_window;
    TWInterfaceObjects m_interface;
    TWPreferencesController* controller = nullptr;
    std::vector<fe::Notification> posted;
    // Declared after posted, so it is destroyed before the vector that its callback appends to.
    fe::ObserverToken m_observer;
};

TEST_F(TWPreferencesControllerTest, ShowingTheSheetCopiesTheDefaultsAndTheSystemRowColour)
{
    // These are set after SetUp() has built the controller, so the values can only arrive if
    // showPanel() reads the defaults afresh. showDecimals is not set here: it is true because the
    // controller stored that when it was created.
    defaults().setString("fontName", "DejaVu Serif");
    defaults().setDouble("fontSize", 15);
    defaults().setInteger("dateFormat", 3);
    controller->showPanel();
    EXPECT_TRUE(controller->panel()->isVisible());
    EXPECT_EQ(fe::Value("DejaVu Serif"), controller->valueForKey("fontName"));
    EXPECT_EQ(15.0, controller->valueForKey("fontSize").toDouble());
    EXPECT_EQ(3, controller->valueForKey("dateFormat").toInt());
    EXPECT_TRUE(controller->valueForKey("showDecimals").toBool());
    // No rowColor is stored, so the sheet falls back to the second of the system's alternating
    // colours, kept as text.
    QColor system = TWSystemColors::alternatingRowBackgroundColors()[1];
    EXPECT_EQ(fe::Value(TWColorDefaults::textForColor(system)), controller->valueForKey("rowColor"));
    // The controls show the sheet's values.
    EXPECT_EQ("DejaVu Serif - 15", control<QLabel>("fontDescription")->text().toStdString());
    EXPECT_EQ(3, control<QComboBox>("dateFormat")->currentIndex());
    EXPECT_TRUE(control<QCheckBox>("showDecimals")->isChecked());
}

TEST_F(TWPreferencesControllerTest, OkWritesTheKeysAndPostsOnceSoMoneyDropsItsDecimalsAtOnce)
{
    TWTestCurrency euro("€");
    TWTestList list({{"rent", *fe::Decimal::parse("1234.5")}});
    // This second column has the same "amount" identifier as the list's own money column, so
    // columns 1 and 2 show one value through two formatters: dollars in 1, euros in 2.
    list.model().addTableColumn({.identifier = "amount", .title = "Euros", .formatter = TWCurrencyFormatter::forCurrency(euro.get())});
    std::unique_ptr<PXGeneralTableView> table(PXGeneralTableView::fromInterface());
    table->setTableModel(&list.model());
    TWTextField field;
    field.setFormatter(TWCurrencyFormatter::forCurrency(euro.get()));
    field.setObjectValue(QVariant::fromValue(*fe::Decimal::parse("-2.5")));
    TWTextField plainField;
    auto plainMoney = std::make_shared<TWNumberFormatter>();
    plainMoney->setSeparators('.', ',');
    plainField.setFormatter(plainMoney);
    plainField.setObjectValue(QVariant::fromValue(*fe::Decimal::parse("-2.5")));
    EXPECT_EQ("€ 1,234.50", list.model().stringValue(2, 0).toStdString());
    EXPECT_EQ("€ -2.50", field.text().toStdString());
    EXPECT_EQ("-$2.50", plainField.text().toStdString());

    controller->showPanel();
    QTest::mouseClick(control<QCheckBox>("showDecimals"), Qt::LeftButton);
    control<QComboBox>("numberFormat")->setCurrentIndex(1);
    QFont font("DejaVu Sans Mono");
    font.setPointSizeF(11);
    controller->setFont(font);
    // The controller already holds the new font at this point, but the defaults must not.
    EXPECT_TRUE(defaults().objectForKey("fontName").isNull());  // nothing written before OK

    QTest::mouseClick(control<QPushButton>("ok"), Qt::LeftButton);
    EXPECT_FALSE(controller->panel()->isVisible());
    EXPECT_EQ(fe::Value("DejaVu Sans Mono"), defaults().objectForKey("fontName"));
    EXPECT_EQ(11.0, defaults().doubleForKey("fontSize"));
    EXPECT_FALSE(defaults().boolForKey("showDecimals"));
    EXPECT_EQ(1, defaults().integerForKey("numberFormat"));
    // The date format was left alone and stays 0, while rowColor is stored although nobody touched
    // it, because opening the sheet had filled it with the system colour.
    EXPECT_EQ(0, defaults().integerForKey("dateFormat"));
    EXPECT_FALSE(defaults().objectForKey("rowColor").isNull());

    ASSERT_EQ(1u, posted.size());
    std::vector<std::string> keys;
    for (const auto& [key, value] : posted[0].userInfo) keys.push_back(key);
    // The notification names what observers must refresh, not the default keys: it says "font" and
    // "rowColors" where the stored keys are fontName, fontSize and rowColor. The number format
    // changed as well but is not listed.
    EXPECT_EQ((std::vector<std::string>{"font", "rowColors", "showDecimals"}), keys);
    EXPECT_EQ(nullptr, posted[0].object);

    // The formatters were made before the change and are not replaced, so they must follow the new
    // setting themselves. Halves round away from zero: 1234.5 becomes 1,235 and -2.5 becomes -3,
    // where rounding to even would give 1,234 and -2.
    EXPECT_EQ("$1,235", list.model().stringValue(1, 0).toStdString());
    EXPECT_EQ("€ 1,235", list.model().stringValue(2, 0).toStdString());
    EXPECT_EQ("€ -3", field.text().toStdString());
    EXPECT_EQ("-$3", plainField.text().toStdString());
    EXPECT_EQ("DejaVu Sans Mono", table->font().family().toStdString());
}

TEST_F(TWPreferencesControllerTest, CancelWritesAndPostsNothing)
{
    // Both ways out run on one controller, and posted is not cleared between them, so the final
    // check covers both rounds.
    for (const char* how : {"cancel button", "escape"}) {
        SCOPED_TRACE(how);
        controller->showPanel();
        QTest::mouseClick(control<QCheckBox>("showDecimals"), Qt::LeftButton);
        if (std::string(how) == "escape")
            QTest::keyClick(controller->panel(), Qt::Key_Escape);
        else
            QTest::mouseClick(control<QPushButton>("cancel"), Qt::LeftButton);
        EXPECT_FALSE(controller->panel()->isVisible());
        // showDecimals is exempt because creating the controller already stored it; the next line
        // checks that it kept its true value despite the click.
        for (const std::string& key : TWPreferencesController::keys()) EXPECT_TRUE(defaults().objectForKey(key).isNull() || key == "showDecimals") << key;
        EXPECT_TRUE(defaults().boolForKey("showDecimals"));
        EXPECT_TRUE(posted.empty());
    }
}

TEST_F(TWPreferencesControllerTest, OkGoesThroughTheApplicationWhenThereIsOne)
{
    struct Application : TWApplicationPrefs {
        void updateForPrefs() override { ++calls; }
        int calls = 0;
    } application;
    controller->setApplication(&application);
    controller->showPanel();
    controller->closePanel();
    EXPECT_EQ(1, application.calls);
    EXPECT_TRUE(posted.empty());
}

TEST_F(TWPreferencesControllerTest, TheFontKeysAnnounceTheDerivedOnes)
{
    std::vector<std::string> heard;
    auto listen = [&](fe::Observable&, const std::string& key) { heard.push_back(key); };
    fe::ObserverToken a = controller->observeValue("font", listen);
    fe::ObserverToken b = controller->observeValue("fontDescription", listen);
    controller->setValueForKey(10.0, "fontSize");
    // Setting the size alone announces both values computed from it, font first. Later changes add
    // to heard too, but it is not compared again.
    EXPECT_EQ((std::vector<std::string>{"font", "fontDescription"}), heard);

    // No name: the system font of size 13.
    EXPECT_EQ(13.0, controller->font().pointSizeF());
    controller->setValueForKey("DejaVu Sans", "fontName");
    EXPECT_EQ("DejaVu Sans - 10", controller->fontDescription().toStdString());
    // A size of zero counts as unset even when a name is present, so 13 applies again.
    controller->setValueForKey(0.0, "fontSize");
    EXPECT_EQ(13.0, controller->font().pointSizeF());
}

TEST_F(TWPreferencesControllerTest, TheSharedFontPanelChangesTheSheetsFont)
{
    controller->showPanel();
    QTest::mouseClick(control<QPushButton>("showFonts"), Qt::LeftButton);
    QFontDialog* panel = TWSharedPanels::fontPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    QFont chosen("DejaVu Serif");
    chosen.setPointSizeF(17);
    // The panel is not modal, so the sheet has to pick up the choice while the panel is still
    // open; no button is pressed before the values are read.
    panel->setCurrentFont(chosen);
    EXPECT_EQ(fe::Value("DejaVu Serif"), controller->valueForKey("fontName"));
    EXPECT_EQ(17.0, controller->valueForKey("fontSize").toDouble());
    panel->hide();
}

TEST(TWPreferencesControllerCreation, SetsShowDecimalsWhenTheDefaultsHoldNone)
{
    // An empty in-memory store replaces the standard defaults, so the first controller finds no
    // showDecimals and writes true. The second finds false and must leave it. Each controller
    // lives in its own block so that it is gone before the store changes or is removed.
    fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(fe::UserDefaults::makeMemoryStore()));
    {
        TWPreferencesController controller;
        EXPECT_EQ(fe::Value(true), fe::UserDefaults::standard().objectForKey("showDecimals"));
    }
    fe::UserDefaults::standard().setBool("showDecimals", false);
    {
        TWPreferencesController controller;
        EXPECT_FALSE(fe::UserDefaults::standard().boolForKey("showDecimals"));
    }
    fe::UserDefaults::setStandard(nullptr);
}

}  // namespace
