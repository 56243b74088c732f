/*
 * Tests the sheets for setting and changing the database password against a recording application.
 * The controller asks the application whether a password exists and opens the matching sheet with
 * empty fields. closePanel() checks the old password, then the confirmation, then the new
 * password's form, and only then sets it; a refusal shows an alert, keeps the sheet open and moves
 * the focus a little later. That delay runs on the manual clock, so tests advance it explicitly.
 */
#include "TWSetPasswordController.h"

#include <QLineEdit>
#include <QWidget>

#include "FeDate.h"
#include "TWAppTest.h"
#include "TWPanel.h"
#include "TWTestPasswordApplication.h"

namespace {

class TWSetPasswordControllerTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        m_window = std::make_unique<QWidget>();
        m_window->show();
        controller = TWBuildSetPasswordController(m_window.get());
        controller->setApplication(&app);
    }
    void TearDown() override
    {
        // Destroying the window takes its child widgets with it, so this happens before the base
        // fixture is torn down.
        m_window.reset();
        TWAppTest::TearDown();
    }
    QLineEdit* field(const char* name) { return m_window->findChild<QLineEdit*>(name); }
    void fill(std::initializer_list<std::pair<const char*, const char*>> texts)
    {
        for (const auto& [name, text] : texts) field(name)->setText(QString::fromUtf8(text));
    }
    // Joins message and buttons, as in "Some text [OK]", so one comparison covers both.
    QStringList alertMessages() const
    {
        QStringList messages;
        for (const TWAlert& alert : m_seam->alerts()) messages << alert.messageText + " [" + alert.buttons.join(",") + "]";
        return messages;
    }
    // Checks the widgets of both sheets and the controller's bound values, since either side could
    // keep a password after the other was cleared.
    bool allFieldsEmpty()
    {
        for (QLineEdit* f : m_window->findChildren<QLineEdit*>())
            if (!f->text().isEmpty()) return false;
        return controller->oldPassword().empty() && controller->newPassword().empty() &&
               controller->confirmNewPassword().empty();
    }

    fe::ScopedManualClock clock;
    TWTestPasswordApplication app;
    std::unique_ptr<QWidget> m_window;
    TWSetPasswordController* controller = nullptr;
};

TEST_F(TWSetPasswordControllerTest, TheDatabaseDecidesBetweenChangingAndSettingAPassword)
{
    // Text from an earlier use must be gone once the sheet opens.
    fill({{"setNewPassword", "left over"}});
    controller->setOrChangePassword();
    EXPECT_EQ(controller->setPasswordPanel(), controller->panel());
    EXPECT_TRUE(controller->setPasswordPanel()->isVisible());
    EXPECT_TRUE(allFieldsEmpty());
    EXPECT_EQ(field("setNewPassword"), controller->setPasswordPanel()->focusWidget());
    controller->cancelPanel();
    EXPECT_FALSE(controller->setPasswordPanel()->isVisible());

    app.openPassword = "Secret";
    controller->setOrChangePassword();
    EXPECT_EQ(controller->changePasswordPanel(), controller->panel());
    EXPECT_TRUE(controller->changePasswordPanel()->isVisible());
    EXPECT_EQ(field("oldPassword"), controller->changePasswordPanel()->focusWidget());
}

TEST_F(TWSetPasswordControllerTest, EachRefusalAlertsKeepsTheSheetAndFocusesTheFieldLater)
{
    app.openPassword = "Secret";
    struct Case {
        const char* name;
        const char* oldPassword;
        const char* newPassword;
        const char* confirm;
        const char* message;
        const char* focus;
    };
    // Each row passes the checks before the one it aims at: the second has the right old password,
    // and the third also has a matching confirmation. "secret" and "aB" differ from the right text
    // only in case.
    const Case cases[] = {
        {"wrong old password", "secret", "ab", "ab", "Your old password is incorrect. Passwords are case-sensitive.",
         "oldPassword"},
        {"confirmation differs", "Secret", "ab", "aB", "Your new password doesn't match the confirm password.",
         "changeNewPassword"},
        {"one character repeated", "Secret", "zzzz", "zzzz",
         "Passwords must be at least 2 characters and have at least two unique characters.", "changeNewPassword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->setOrChangePassword();
        field("oldPassword")->setFocus();
        fill({{"oldPassword", c.oldPassword}, {"changeNewPassword", c.newPassword}, {"changeConfirmNewPassword", c.confirm}});
        // A fresh seam for each row keeps the alerts of earlier rows out of alertMessages().
        m_seam = &TWScriptedInteraction::install();
        controller->closePanel();
        EXPECT_EQ(QStringList{QString(c.message) + " [OK]"}, alertMessages());
        EXPECT_TRUE(controller->changePasswordPanel()->isVisible());
        // The typed text reached the bound values before the checks.
        EXPECT_EQ(c.newPassword, controller->newPassword());
        // The focus must still be unchanged after 0.05 seconds and moved by 0.11. In the second
        // row it goes from oldPassword to changeNewPassword; in the first, both are the same
        // field.
        fe::MainQueue::advance(clock, 0.05);
        EXPECT_EQ(field("oldPassword"), controller->changePasswordPanel()->focusWidget());
        fe::MainQueue::advance(clock, 0.06);
        EXPECT_EQ(field(c.focus), controller->changePasswordPanel()->focusWidget());
        controller->cancelPanel();
    }
    EXPECT_EQ("Secret", app.openPassword);
    // One check per row and no setPassword call: a refused password never reaches the application.
    EXPECT_EQ(std::vector<std::string>(3, "checkPassword(open, NO)"), app.calls);
}

TEST_F(TWSetPasswordControllerTest, AValidNewPasswordIsSetAndTheSheetEnds)
{
    controller->setOrChangePassword();
    fill({{"setNewPassword", "ab"}, {"setConfirmNewPassword", "ab"}});
    controller->closePanel();
    EXPECT_TRUE(m_seam->alerts().empty());
    EXPECT_FALSE(controller->setPasswordPanel()->isVisible());
    // The old password is checked even when there is none; the empty text then matches the empty
    // password.
    EXPECT_EQ((std::vector<std::string>{"checkPassword(open, NO)", "setPassword(ab)"}), app.calls);
    EXPECT_TRUE(allFieldsEmpty());

    // Changing it back to none: the old one is asked for, the empty new one removes it.
    app.calls.clear();
    // The first round left the open password at "ab", so this opens the change sheet, whose new
    // and confirm fields stay empty.
    controller->setOrChangePassword();
    fill({{"oldPassword", "ab"}});
    controller->closePanel();
    EXPECT_FALSE(controller->changePasswordPanel()->isVisible());
    EXPECT_EQ((std::vector<std::string>{"checkPassword(open, NO)", "setPassword()"}), app.calls);
}

TEST_F(TWSetPasswordControllerTest, NewPasswordsNeedTwoDifferentUtf16Units)
{
    struct Row {
        const char* password;
        bool valid;
    };
    // Length and difference are counted in UTF-16 units, not bytes or characters. "éé" has
    // differing bytes but two equal units, so it fails, while the last row is one character of
    // four UTF-8 bytes that becomes two different units and passes. The empty password is valid
    // because it means having none.
    const Row rows[] = {{"", true},          {"a", false},      {"é", false},       {"éé", false},
                        {"ab", true},        {"aa", false},     {"aaaaaaab", true}, {"baaaaaaa", true},
                        {"1111", false},     {"éa", true},      {"  ", false},      {"\xF0\x9F\x98\x80", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.password);
        controller->setNewPassword(row.password);
        EXPECT_EQ(row.valid, controller->validateNewPassword());
    }
}

}  // namespace
