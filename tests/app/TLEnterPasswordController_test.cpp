/*
 * Tests the window that asks for a user's password before a file opens. A recording application
 * supplies the users and notes each check and each finish, so the tests can tell a refused
 * password, an accepted one and a cancel apart. An accepted password finishes after a short delay
 * on the main queue, which the tests step through with a manual clock, whereas cancelling finishes
 * at once.
 */
#include "TLEnterPasswordController.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "FeDate.h"
#include "TWAppTest.h"
#include "TWInterfaceRegistry.h"
#include "TWTestPasswordApplication.h"

namespace {

class TLEnterPasswordControllerTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        // "bob" has an empty password, so OK with nothing typed is right for him and wrong for the
        // others.
        app.userPasswords = {{"Ann", "Secret"}, {"bob", ""}, {"Cy", "x"}};
        m_window = std::make_unique<TLEnterPasswordWindow>();
        controller = m_window->controller();
        controller->setApplication(&app);
    }
    void TearDown() override
    {
        // The window goes before the base class tears down, and while the application its
        // controller points to still exists.
        m_window.reset();
        TWAppTest::TearDown();
    }
    void type(const QString& text) { controller->passwordField()->setText(text); }
    QStringList popupItems() const
    {
        QStringList items;
        for (int i = 0; i < controller->palmUsersPopup()->count(); ++i) items << controller->palmUsersPopup()->itemText(i);
        return items;
    }

    // Declared first and so destroyed last: time stands still for the whole test unless it is
    // advanced by hand.
    fe::ScopedManualClock clock;
    TWTestPasswordApplication app;
    std::unique_ptr<TLEnterPasswordWindow> m_window;
    TLEnterPasswordController* controller = nullptr;
};

TEST_F(TLEnterPasswordControllerTest, AskingShowsTheCentredWindowWithTheUserChosen)
{
    // Text from an earlier use must not survive the next request.
    type("left over");
    controller->askForPassword(false, "bob");
    EXPECT_TRUE(m_window->isVisible());
    // Capitals sort before small letters here, which puts "bob" after "Cy".
    EXPECT_EQ(QStringList({"Ann", "Cy", "bob"}), popupItems());
    EXPECT_EQ("bob", controller->selectedUser());
    EXPECT_TRUE(controller->palmUsersPopup()->isEnabled());
    EXPECT_TRUE(controller->passwordField()->text().isEmpty());
    EXPECT_FALSE(controller->isSwitching());
    QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The two-pixel allowance covers rounding when a width or height is odd.
    EXPECT_LE((m_window->frameGeometry().center() - centre).manhattanLength(), 2);

    // Switching fixes the user; the popup follows the users as they are now.
    m_window->hide();
    app.userPasswords.erase("Cy");
    controller->askForPassword(true, "Ann");
    EXPECT_EQ(QStringList({"Ann", "bob"}), popupItems());
    EXPECT_EQ("Ann", controller->selectedUser());
    EXPECT_FALSE(controller->palmUsersPopup()->isEnabled());
    EXPECT_TRUE(controller->isSwitching());
}

TEST_F(TLEnterPasswordControllerTest, AWrongPasswordIsRefusedAndTheWindowStays)
{
    controller->askForPassword(false, "Ann");
    // Wrong case, nothing at all and a trailing space: the entry is compared as typed, without
    // trimming.
    for (const char* wrong : {"secret", "", "Secret "}) {
        SCOPED_TRACE(wrong);
        type(wrong);
        controller->ok();
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_TRUE(controller->passwordField()->text().isEmpty());
    }
    // One second is well past the delay of an accepted password, so a finish queued by mistake
    // would have run by now.
    fe::MainQueue::advance(clock, 1.0);
    EXPECT_TRUE(app.finished.empty());
    EXPECT_FALSE(controller->didEnterPassword());
    ASSERT_EQ(3u, m_seam->alerts().size());
    // The texts of all alerts lie in one list, so the first two are the message and the button of
    // the first alert.
    EXPECT_EQ(QStringList({"Your password is incorrect. Passwords are case-sensitive.", "OK"}),
              m_seam->texts().mid(0, 2));
}

TEST_F(TLEnterPasswordControllerTest, TheRightPasswordFinishesOpeningATenthOfASecondLater)
{
    controller->askForPassword(false, "Ann");
    type("Secret");
    controller->ok();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(controller->didEnterPassword());
    EXPECT_TRUE(controller->passwordField()->text().isEmpty());
    EXPECT_TRUE(m_seam->alerts().empty());
    // 0.09 is just short of the delay and the next step reaches 0.11, so the finish is pinned
    // close to 0.1 seconds.
    fe::MainQueue::advance(clock, 0.09);
    EXPECT_TRUE(app.finished.empty());
    fe::MainQueue::advance(clock, 0.02);
    EXPECT_EQ(std::vector<std::optional<std::string>>{std::string("Secret")}, app.finished);
    EXPECT_EQ(std::vector<std::string>{"checkPassword(Ann)"}, app.calls);
}

TEST_F(TLEnterPasswordControllerTest, CancelFinishesAtOnceWithNoPassword)
{
    controller->askForPassword(true, "Ann");
    // The password typed is the right one, yet cancelling neither checks it nor passes it on.
    type("Secret");
    controller->cancel();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_FALSE(controller->didEnterPassword());
    EXPECT_TRUE(controller->isSwitching());
    // The clock has not been advanced, so this finish did not go through the delayed queue.
    EXPECT_EQ(std::vector<std::optional<std::string>>{std::nullopt}, app.finished);
    EXPECT_TRUE(app.calls.empty());
    EXPECT_TRUE(controller->passwordField()->text().isEmpty());

    // The close box is Cancel too.
    controller->askForPassword(false, "bob");
    m_window->close();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(2u, app.finished.size());
}

TEST_F(TLEnterPasswordControllerTest, APendingFinishDiesWithTheWindow)
{
    controller->askForPassword(false, "bob");
    controller->ok();
    // The finish is already queued when the window goes; running it later must not reach the
    // application.
    m_window.reset();
    fe::MainQueue::advance(clock, 1.0);
    EXPECT_TRUE(app.finished.empty());
}

TEST_F(TLEnterPasswordControllerTest, TheInterfaceTakesItsOwnerAsTheApplication)
{
    // The owner is handed over as a QObject and has to be recognised as a password application
    // too, so it derives from both.
    struct Owner : QObject, TWTestPasswordApplication {};
    Owner owner;
    owner.userPasswords = {{"Ann", ""}};
    std::optional<TWInterfaceObjects> objects = TWInterfaceRegistry::standard().instantiate("EnterPassword", &owner);
    ASSERT_TRUE(objects.has_value());
    auto* built = objects->object<TLEnterPasswordController>("enterPasswordController");
    ASSERT_NE(nullptr, built);
    EXPECT_EQ(static_cast<TWPasswordApplication*>(&owner), built->application());
    built->askForPassword(false, "Ann");
    built->ok();
    fe::MainQueue::advance(clock, 0.2);
    // An empty password that was accepted arrives as an empty string, which differs from the
    // missing value a cancel gives.
    EXPECT_EQ(std::vector<std::optional<std::string>>{std::string()}, owner.finished);
    // The built objects refer to the local owner, so they are deleted before it leaves scope.
    objects->deleteAll();
}

}  // namespace
