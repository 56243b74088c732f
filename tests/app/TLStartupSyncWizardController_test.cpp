/*
 * Walks the synchronisation setup wizard through its three steps and its two ways out. The fixture
 * shows the wizard with a recording application in place of the real one, and a posted
 * notification plays the part of a finished synchronisation. That notification moves the wizard to
 * its last step and changes what the cancel button does: before it the button quits the
 * application, after it the button closes the wizard and reopens the document for the user. Most
 * expectations compare one line of text that sums up step, buttons and step list.
 */
#include "TLStartupSyncWizardController.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>

#include "TWAppTest.h"
#include "TWInterfaceRegistry.h"
#include "TWStepList.h"
#include "TWSyncApplication.h"

namespace {

// Stands in for the application the wizard calls back. Requests to reopen a document are kept as
// text, such as "Ann (ask)" when the password is to be asked for, so one comparison covers both
// arguments and the number of calls.
class RecordingApplication : public TWSyncApplication {
public:
    void reOpenDocumentFor(const std::string& user, bool shouldAskForPass) override
    {
        reopened.push_back(user + (shouldAskForPass ? " (ask)" : ""));
    }
    void unhideSetPasswordMenuItem() override { ++unhidden; }
    void forgetDocument() override {}
    TLDesktopDocument* docController() const override { return nullptr; }

    std::vector<std::string> reopened;
    int unhidden = 0;
};

class TLStartupSyncWizardControllerTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        // The controller must exist before the interface is loaded, since it is the owner passed
        // to the registry. The completion observer is in place before the wizard is shown, so no
        // completion can be missed.
        m_controller = std::make_unique<TLStartupSyncWizardController>(&m_application);
        m_objects = *TWInterfaceRegistry::standard().instantiate("SyncWizard", m_controller.get());
        m_completions = fe::NotificationCenter::defaultCenter().addObserver(
            TLStartupSyncWizardController::kSyncWizardCompletion, nullptr, [this](const fe::Notification&) { ++m_completed; });
        m_controller->showSyncSetupWizard();
    }
    void TearDown() override
    {
        // The widgets go first, then the controller, then the base fixture. Resetting the
        // controller is harmless when a test has already released it, because the pointer is then
        // empty.
        m_objects.deleteAll();
        m_controller.reset();
        TWAppTest::TearDown();
    }

    static void syncCompleted(const std::string& user)
    {
        // Delivered synchronously: the tests read the new state right after this call without
        // running the event loop.
        fe::NotificationCenter::defaultCenter().post(TLStartupSyncWizardController::kUpdateSyncWizardKey, nullptr,
                                                     {{TLStartupSyncWizardController::kVerginUserNameKey, user}});
    }
    // The step shown, the buttons and the bold step cell as one line.
    std::string state() const
    {
        auto button = [](QPushButton* b) {
            // Hidden takes precedence over disabled. isHidden reports a button's own flag, so the
            // text does not depend on whether the wizard window is visible.
            return b->text().toStdString() + (b->isHidden() ? " hidden" : b->isEnabled() ? "" : " disabled");
        };
        std::string bold;
        // Names of bold cells are joined, so a cell left bold by mistake would show up as
        // "step1step2".
        for (QLabel* cell : m_controller->stepsMatrix()->cells())
            if (cell->font().bold()) bold += cell->objectName().toStdString();
        QLabel* selected = m_controller->stepsMatrix()->selectedCell();
        return "step " + m_controller->currentStepIdentifier().toStdString() + ": " + button(m_controller->backButton()) +
               ", " + button(m_controller->nextButton()) + ", " + button(m_controller->cancelButton()) + "; bold " +
               bold + ", selected " + (selected ? selected->objectName().toStdString() : "none");
    }
    QWidget* window() const { return m_controller->syncWizardWindow(); }

    RecordingApplication m_application;
    std::unique_ptr<TLStartupSyncWizardController> m_controller;
    TWInterfaceObjects m_objects;
    fe::ObserverToken m_completions;
    int m_completed = 0;
};

TEST_F(TLStartupSyncWizardControllerTest, StepsForwardAndBack)
{
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ("step 1: Back disabled, Next, Cancel; bold step1, selected step1", state());
    m_controller->goNext();
    EXPECT_EQ("step 2: Back, Next disabled, Cancel; bold step2, selected step2", state());
    m_controller->goBack();
    EXPECT_EQ("step 1: Back disabled, Next, Cancel; bold step1, selected step1", state());
    m_controller->goNext();
    // Next is disabled on step 2, but that only holds back the user: calling goNext directly still
    // advances to step 3.
    m_controller->goNext();
    EXPECT_EQ("step 3: Back hidden, Next hidden, Finish; bold step3, selected step3", state());
}

TEST_F(TLStartupSyncWizardControllerTest, CancelBeforeAnySyncQuitsAndLeavesTheWizardPending)
{
    m_controller->goNext();
    m_controller->cancelButton()->click();
    EXPECT_EQ(1, m_seam->terminateCount());
    EXPECT_FALSE(window()->isVisible());
    // The flag stays false, so the wizard counts as not yet done after a cancel.
    EXPECT_FALSE(defaults().boolForKey("TLShowSyncWizardKey"));
    EXPECT_TRUE(m_application.reopened.empty());
    EXPECT_EQ(0, m_completed);
}

// The button is titled Finish on the last step even without a synchronisation; only the
// completion makes it finish.
TEST_F(TLStartupSyncWizardControllerTest, FinishTitleWithoutCompletionStillQuits)
{
    m_controller->goNext();
    m_controller->goNext();
    ASSERT_EQ("Finish", m_controller->cancelButton()->text());
    m_controller->cancelButton()->click();
    EXPECT_EQ(1, m_seam->terminateCount());
    EXPECT_TRUE(m_application.reopened.empty());
    EXPECT_FALSE(defaults().boolForKey("TLShowSyncWizardKey"));
}

TEST_F(TLStartupSyncWizardControllerTest, SyncDuringStepOneJumpsToTheLastStepWithTheName)
{
    // No step was taken by hand, so the jump from step 1 to step 3 comes from the notification
    // alone.
    syncCompleted("Ann");
    EXPECT_EQ("step 3: Back hidden, Next hidden, Finish; bold step3, selected step3", state());
    EXPECT_EQ("The data of Ann has arrived from the handheld. Press Finish to open it.",
              m_controller->userNameLabel()->text().toStdString());
    EXPECT_TRUE(m_controller->cancelButton()->isDefault());
    // From now on the wizard is done, even if the application quits before Finish.
    EXPECT_TRUE(defaults().boolForKey("TLShowSyncWizardKey"));
    // The synchronisation has arrived, but the completion notice is held back until the user
    // presses Finish.
    EXPECT_EQ(0, m_completed);

    // The same button that quits in the tests above now finishes: one completion, one reopened
    // document and no termination.
    m_controller->cancelButton()->click();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(1, m_completed);
    EXPECT_EQ((std::vector<std::string>{"Ann (ask)"}), m_application.reopened);
    EXPECT_EQ(0, m_seam->terminateCount());
}

TEST_F(TLStartupSyncWizardControllerTest, SecondSyncBeforeFinishShowsAndOpensTheSecondName)
{
    m_controller->goNext();
    syncCompleted("Ann");
    syncCompleted("Bob");
    EXPECT_EQ("The data of Bob has arrived from the handheld. Press Finish to open it.",
              m_controller->userNameLabel()->text().toStdString());
    // The later name replaces the earlier one, and the document is reopened once, for Bob, not
    // once for each synchronisation.
    m_controller->finish();
    EXPECT_EQ((std::vector<std::string>{"Bob (ask)"}), m_application.reopened);
}

TEST_F(TLStartupSyncWizardControllerTest, CompletionWithoutAUserNameIsIgnored)
{
    // The user name is a number here instead of a string. The wizard must stay on step 1 and not
    // count as completed.
    fe::NotificationCenter::defaultCenter().post(TLStartupSyncWizardController::kUpdateSyncWizardKey, nullptr,
                                                 {{TLStartupSyncWizardController::kVerginUserNameKey, 7}});
    EXPECT_EQ("step 1: Back disabled, Next, Cancel; bold step1, selected step1", state());
    EXPECT_FALSE(m_controller->isCompleted());
}

TEST_F(TLStartupSyncWizardControllerTest, UsersCloseBoxCancelsButAProgramClosesNothing)
{
    // A close called by the program yields a close event that is not spontaneous, and the wizard
    // refuses it.
    window()->close();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(0, m_seam->terminateCount());

    // What the window system sends when the user clicks the close box.
    QCloseEvent userClose;
    // Qt marks events from the window system as spontaneous, and the wizard tells the user's click
    // by that mark. Qt's test helper sets it on an event made by hand.
    QSpontaneKeyEvent::setSpontaneous(&userClose);
    // QWidget declares event as protected while QObject has it public, so the call goes through
    // the base class and still reaches the window's override.
    static_cast<QObject*>(window())->event(&userClose);
    EXPECT_EQ(1, m_seam->terminateCount());
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(TLStartupSyncWizardControllerTest, ReleasingTheControllerStopsListening)
{
    // The widgets belong to m_objects and outlive the controller, so the label can still be read.
    // Its untouched %1 placeholder shows that the later notification reached nobody.
    m_controller.reset();
    syncCompleted("Ann");
    EXPECT_EQ("The data of %1 has arrived from the handheld. Press Finish to open it.",
              m_objects.first<QWidget>()->findChild<QLabel*>("userNameLabel")->text().toStdString());
}

}  // namespace
