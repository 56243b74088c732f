/*
 * Runs the desktop's side of a handheld sync against a simulated device and checks the files, the
 * answer to the device and the calls to the application. A case usually prepares a user with
 * knownAnna, starts the server with makeController and then calls sync, which returns once the
 * device is done and the controller no longer syncs. FakeApplication records the calls in events,
 * so their order can be compared. Everything is written below a temporary HOME, and delays run on
 * a manual clock.
 */
#include "TLiPhoneSyncController.h"

#include <optional>
#include <QAbstractButton>
#include <QTemporaryDir>

#include "BWServer.h"
#include "FeLockFile.h"
#include "FeNotificationCenter.h"
#include "TLDatabaseLocation.h"
#include "TLDesktopDocument.h"
#include "TLStartupSyncWizardController.h"
#include "TLiPhoneSyncTestSupport.h"
#include "ScopedEnv.h"
#include "TWAppTest.h"
#include "TWSyncApplication.h"

using namespace synctest;

namespace {

// The application as the controller sees it: an open document (without its windows) holds the
// lock on its file, which forgetDocument lets go, so a controller that touched the file under an
// open document fails.
class FakeApplication : public TWSyncApplication {
public:
    void reOpenDocumentFor(const std::string& user, bool shouldAskForPass) override
    {
        // Only recorded: no document is opened here, so a case that syncs again with an open
        // document must call open itself.
        events.push_back("reopen " + user + (shouldAskForPass ? " (ask)" : ""));
    }
    void unhideSetPasswordMenuItem() override { events.push_back("unhide"); }
    void forgetDocument() override
    {
        // The panel's state is noted at the moment of the call, which lets a case prove that the
        // document was closed while the panel was up. The panel pointer is a QPointer, so it turns
        // null if the panel is destroyed.
        events.push_back(panel && panel->isVisible() ? "forget (panel up)" : "forget");
        // The document goes before its lock, so the file is never open without one.
        document.reset();
        documentLock.reset();
    }
    TLDesktopDocument* docController() const override { return document.get(); }

    void open(const std::string& path)
    {
        // The lock is taken before the document is made, the reverse of forgetDocument.
        documentLock = std::make_unique<FeLockFile>(TLLockFileForPath(path));
        document = std::make_unique<TLDesktopDocument>(path);
    }

    std::vector<std::string> events;
    std::unique_ptr<FeLockFile> documentLock;
    std::unique_ptr<TLDesktopDocument> document;
    QPointer<QWidget> panel;
};

class FakePublisher : public BWServicePublisher {
public:
    // Fails at once, inside the call, with a code that the alert can be checked for.
    void publish(const std::string&, uint16_t, FailureHandler onFailure) override { onFailure(-7); }
    void withdraw() override {}
};

class TLiPhoneSyncControllerTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        // Set before a controller exists, so the paths built from HOME lead into the temporary
        // folder.
        m_homeEnv.emplace("HOME", home());
        m_clock = std::make_unique<fe::ScopedManualClock>();
    }
    void TearDown() override
    {
        // The controller holds a pointer to the application and reads the clock and the interfaces
        // of this fixture, so it goes first. HOME is restored only after the document and the
        // default database are let go.
        m_controller.reset();
        m_application.document.reset();
        m_clock.reset();
        FeSqlite::setDefaultDatabase(nullptr);
        m_homeEnv.reset();
        TWAppTest::TearDown();
    }

    std::string home() const { return m_home.path().toStdString(); }
    std::string base() const { return home() + "/Documents/Tellomar Desktop"; }
    std::string userPath(const std::string& user, const std::string& key) const
    {
        // User "Anna" with key "0042" gives the folder "Anna(0042)" and in it the file
        // "Anna.tldatabase".
        return base() + "/" + user + "(" + key + ")/" + user + ".tldatabase";
    }
    std::string usersList() const { return bytesOf(base() + "/iPhoneUsers/users"); }

    TLiPhoneSyncController& makeController(std::function<std::unique_ptr<BWServicePublisher>()> publisher = {})
    {
        TLiPhoneSyncController::Environment environment;
        BWServerSettings settings;
        settings.address = "127.0.0.1";
        // Port 0 lets the system pick a free port; sync asks the server for its port afterwards.
        settings.staticPort = 0;
        environment.serverSettings = settings;
        // Without an argument the factory returns null, so nothing is published.
        environment.makePublisher = publisher ? publisher : [] { return std::unique_ptr<BWServicePublisher>(); };
        // Read from the fixture at each call, and empty unless a case fills it.
        environment.interfaces = [this] { return m_interfaces; };
        m_controller = std::make_unique<TLiPhoneSyncController>(&m_application, environment);
        m_application.panel = m_controller->iPhoneSyncPanel();
        m_controller->startServer();
        return *m_controller;
    }

    // A known device "Anna" (serial 0042) whose database is open on the desktop.
    void knownAnna(const std::string& password = {})
    {
        // With this key set, the cases see the panel and the reopening. The first-run case leaves
        // it unset and expects neither.
        defaults().setBool("TLShowSyncWizardKey", true);
        std::string error;
        ASSERT_TRUE(TLDatabaseLocation::writeUsersList({{"0042", fe::Value("Anna")}}, &error)) << error;
        makeDesktopDatabase(userPath("Anna", "0042"), password);
        defaults().setString("CurrentIPhoneUser", "Anna");
        // Opened last, once the file has been written, because from here the application holds its
        // lock.
        m_application.open(userPath("Anna", "0042"));
    }

    Sim::Outcome sync(const std::string& database, Sim::Options options = {})
    {
        // Needs makeController first. The test thread serves the main queue while the device runs
        // on its own thread; the lambda keeps it serving until the controller has finished too,
        // not just the device.
        return runDevice(*m_clock, m_controller->server()->staticPort(), database, [this] { return !m_controller->isSyncing(); },
                         options);
    }

    QTemporaryDir m_home;
    std::optional<fe::test::ScopedEnv> m_homeEnv;
    std::unique_ptr<fe::ScopedManualClock> m_clock;
    FakeApplication m_application;
    std::vector<TLNetworkInterfaces::Address> m_interfaces;
    std::unique_ptr<TLiPhoneSyncController> m_controller;
};

TEST_F(TLiPhoneSyncControllerTest, KnownDeviceMergesUnderThePanelAndGetsTheMergedFile)
{
    knownAnna();
    makeController();
    // Classes count as modified unless told otherwise, so "Garden" is a change the merge has to
    // take over. The serial matches the known device, so no question is asked.
    const std::string handheld = makeHandheldFile(home(), "Anna", "0042", {{"Garden"}});
    const std::string listBefore = usersList();

    Sim::Outcome outcome = sync(handheld);

    ASSERT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    EXPECT_EQ(std::optional<int>(0), m_controller->lastResult());
    const std::string desktop = userPath("Anna", "0042");
    // Both sides must end with the same file, byte for byte.
    EXPECT_TRUE(sameBytes(bytesOf(desktop), asString(outcome.received)));
    EXPECT_NE(std::string::npos, classesOf(desktop).find("Garden")) << classesOf(desktop);
    EXPECT_EQ(std::string::npos, classesOf(desktop).find('*')) << "modified flags are cleared";
    // The document was closed with the panel up, and the same user reopens without a password.
    EXPECT_EQ((std::vector<std::string>{"forget (panel up)", "reopen Anna"}), m_application.events);
    EXPECT_FALSE(m_controller->iPhoneSyncPanel()->isVisible());
    EXPECT_EQ(4, m_controller->syncStatus());
    // Anna was already listed, so the users list has no reason to change.
    EXPECT_EQ(listBefore, usersList());
    // Neither the lock file nor a backup may outlive a successful sync.
    EXPECT_FALSE(fs::exists(desktop + ".lock"));
    EXPECT_TRUE(fs::is_empty(m_controller->backupFolder()));
    EXPECT_TRUE(m_seam->alerts().empty());
}

TEST_F(TLiPhoneSyncControllerTest, UnknownDeviceIsMergedOnlyWhenTheUserConfirms)
{
    knownAnna();
    makeController();
    const std::string annaBefore = bytesOf(userPath("Anna", "0042"));
    const std::string listBefore = usersList();
    // The three classes cover the cleaning: "Kept" is modified, "Gone" is deleted and modified,
    // "Old" is neither.
    const std::string handheld =
        makeHandheldFile(home(), "Bob", "0077", {{"Kept", false, true}, {"Gone", true, true}, {"Old", false, false}});

    // The answer is queued before the sync, since the question comes up while sync is serving the
    // main queue.
    m_seam->answerAlert(1);  // Cancel
    Sim::Outcome refused = sync(handheld);
    EXPECT_EQ(Sim::Ending::Failed, refused.ending) << refused.message;
    // A refusal gives -1 here and the code "00000001" on the device, and it must leave no folder,
    // no list entry and no closed document.
    EXPECT_EQ(std::optional<int>(-1), m_controller->lastResult());
    EXPECT_EQ("00000001", refused.failureCode);
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ("Synchronize with the handheld \"Bob\"?", m_seam->alerts()[0].messageText.toStdString());
    EXPECT_EQ(listBefore, usersList());
    EXPECT_FALSE(fs::exists(base() + "/Bob(0077)"));
    EXPECT_TRUE(sameBytes(annaBefore, bytesOf(userPath("Anna", "0042"))));
    EXPECT_TRUE(m_application.events.empty()) << "the document stays open";

    // Confirmed: a folder and a copy of the cleaned handheld file, whatever the mode; result 4.
    m_controller->syncModeMatrix()->button(0)->setChecked(true);
    m_seam->answerAlert(0);
    Sim::Outcome accepted = sync(handheld);
    ASSERT_EQ(Sim::Ending::Merged, accepted.ending) << accepted.message;
    EXPECT_EQ(std::optional<int>(4), m_controller->lastResult());
    const std::string bob = userPath("Bob", "0077");
    EXPECT_TRUE(sameBytes(bytesOf(bob), asString(accepted.received)));
    // "Gone" has been dropped for good, and the missing "*" shows that the modified flag of "Kept"
    // is cleared.
    EXPECT_EQ("Kept;Old", classesOf(bob));
    EXPECT_NE(std::string::npos, usersList().find("<key>0077</key>"));
    EXPECT_EQ("Bob", defaults().stringForKey("CurrentIPhoneUser").value_or(""));
    EXPECT_TRUE(m_controller->shouldAskForPass());
    // The refused sync added no events, so these two belong to the accepted one alone.
    EXPECT_EQ((std::vector<std::string>{"forget (panel up)", "reopen Bob (ask)"}), m_application.events);
    // Anna's document was closed for Bob's sync, yet her file must not change.
    EXPECT_TRUE(sameBytes(annaBefore, bytesOf(userPath("Anna", "0042"))));
}

TEST_F(TLiPhoneSyncControllerTest, WhatDidNotReachTheDeviceIsPutBack)
{
    struct Case {
        const char* name;
        Sim::Point cancelAt;
        Sim::Point dropAt;
        Sim::Ending ending;
    };
    // Both interruptions come after the merge has changed the desktop's file, one before the
    // send-back and one in the middle of it.
    const Case cases[] = {
        {"cancel after the merge", Sim::Point::SecondQuestion, Sim::Point::None, Sim::Ending::Cancelled},
        {"drop during the send-back", Sim::Point::None, Sim::Point::DownloadChunk, Sim::Ending::Dropped},
    };
    knownAnna();
    makeController();
    const std::string desktop = userPath("Anna", "0042");
    const std::string handheld = makeHandheldFile(home(), "Anna", "0042", {{"Garden"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_application.events.clear();
        // The previous round ended with forgetDocument, so the document has to be opened again.
        m_application.open(desktop);
        // Read after open, so that anything the opening writes is already included.
        const std::string before = bytesOf(desktop);
        Sim::Options options;
        options.cancelAt = c.cancelAt;
        options.dropAt = c.dropAt;
        Sim::Outcome outcome = sync(handheld, options);
        EXPECT_EQ(c.ending, outcome.ending) << outcome.message;
        // The merge would have added "Garden", so equal bytes mean that the old file is back.
        EXPECT_TRUE(sameBytes(before, bytesOf(desktop)));
        EXPECT_EQ((std::vector<std::string>{"forget (panel up)", "reopen Anna"}), m_application.events);
        EXPECT_TRUE(fs::is_empty(m_controller->backupFolder()));
    }

    // A cancel at the first question comes before anything is touched: the document stays open.
    m_application.open(desktop);
    const std::string before = bytesOf(desktop);
    m_application.events.clear();
    Sim::Options first;
    first.cancelAt = Sim::Point::FirstQuestion;
    EXPECT_EQ(Sim::Ending::Cancelled, sync(handheld, first).ending);
    EXPECT_TRUE(m_application.events.empty());
    // A document that is still there proves that forgetDocument was never called.
    EXPECT_NE(nullptr, m_application.document);
    EXPECT_TRUE(sameBytes(before, bytesOf(desktop)));
}

TEST_F(TLiPhoneSyncControllerTest, FailuresAnswerTheDeviceAndTouchNothing)
{
    knownAnna("secret");
    makeController();
    const std::string desktop = userPath("Anna", "0042");
    // Read with the document already open; each failure below is measured against this state.
    const std::string before = bytesOf(desktop);
    const std::string listBefore = usersList();

    // Not a database: "00000007", and the document is never closed.
    Sim::Outcome garbage = sync(std::string(5000, 'x'));
    // The file is rejected before the document is closed, so events stays empty and the next check
    // sees just the second sync.
    EXPECT_EQ(Sim::Ending::Failed, garbage.ending) << garbage.message;
    EXPECT_EQ("00000007", garbage.failureCode);
    EXPECT_TRUE(m_application.events.empty());

    // Different passwords: "00000001"; the document reopens as after any exchange.
    Sim::Outcome passwords = sync(makeHandheldFile(home(), "Anna", "0042", {{"Garden"}}, "other"));
    // The desktop's file has the password "secret" and the handheld's the check value of "other".
    // Comparing them needs the desktop's file, so here the document is closed and reopened.
    EXPECT_EQ(Sim::Ending::Failed, passwords.ending) << passwords.message;
    EXPECT_EQ("00000001", passwords.failureCode);
    EXPECT_EQ((std::vector<std::string>{"forget (panel up)", "reopen Anna (ask)"}), m_application.events)
        << "no context is kept, so the password is asked";
    EXPECT_TRUE(sameBytes(before, bytesOf(desktop)));
    EXPECT_EQ(listBefore, usersList());
}

TEST_F(TLiPhoneSyncControllerTest, ALockHeldByAnotherProgramRefusesTheSync)
{
    knownAnna();
    makeController();
    const std::string desktop = userPath("Anna", "0042");
    // The application's own lock has to go first, or the other program could not take it. The
    // document is reset before the lock, as in forgetDocument.
    m_application.document.reset();
    m_application.documentLock.reset();
    // The child process keeps the lock until holder is destroyed at the end of the case, so it is
    // held during the whole sync.
    LockHolder holder(desktop + ".lock");
    if (!holder.isReady()) GTEST_SKIP() << "no sh and flock to hold a lock from another program";
    const std::string before = bytesOf(desktop);

    Sim::Outcome outcome = sync(makeHandheldFile(home(), "Anna", "0042", {{"Garden"}}));
    EXPECT_EQ(Sim::Ending::Failed, outcome.ending) << outcome.message;
    EXPECT_EQ("00000001", outcome.failureCode);
    EXPECT_TRUE(sameBytes(before, bytesOf(desktop)));
    // The lock file belongs to the other program, so the refused sync must leave it in place.
    EXPECT_TRUE(fs::exists(desktop + ".lock"));
}

TEST_F(TLiPhoneSyncControllerTest, TheOneTimeModeLastsOneSync)
{
    knownAnna();
    // Set before makeController, so that both button groups start from it.
    defaults().setInteger("DefaultSyncMode", 0);
    makeController();
    const std::string desktop = userPath("Anna", "0042");
    const std::string handheld = makeHandheldFile(home(), "Anna", "0042", {{"Garden"}});
    EXPECT_EQ(0, m_controller->syncModeMatrix()->checkedId());
    EXPECT_EQ(0, m_controller->syncDefaultMatrix()->checkedId());

    // Mode 2: the desktop's file replaces the handheld's, so the handheld's class is not taken.
    m_controller->syncModeMatrix()->button(2)->click();
    EXPECT_EQ(2, m_controller->syncMode());
    Sim::Outcome once = sync(handheld);
    ASSERT_EQ(Sim::Ending::Merged, once.ending) << once.message;
    EXPECT_EQ(std::string::npos, classesOf(desktop).find("Garden"));
    EXPECT_TRUE(sameBytes(bytesOf(desktop), asString(once.received)));
    // The chosen mode falls back from 2 to the default 0 after one sync, and the default itself
    // has not moved.
    EXPECT_EQ(0, m_controller->syncModeMatrix()->checkedId());
    EXPECT_EQ(0, m_controller->syncDefaultMatrix()->checkedId());

    // The next one merges again.
    m_application.open(desktop);
    // The same handheld file now brings in "Garden", which shows that mode 0 is really in use and
    // not just displayed.
    ASSERT_EQ(Sim::Ending::Merged, sync(handheld).ending);
    EXPECT_NE(std::string::npos, classesOf(desktop).find("Garden"));

    // The default is kept when it changes, and when the window closes.
    m_controller->syncDefaultMatrix()->button(1)->click();
    EXPECT_EQ(1, defaults().integerForKey("DefaultSyncMode"));
    // Unlike click, setChecked emits no clicked signal, so this change leaves the storing of 2 to
    // the closing of the window.
    m_controller->syncDefaultMatrix()->button(2)->setChecked(true);
    m_controller->showSyncPreferenceWindow();
    m_controller->syncWindow()->close();
    EXPECT_EQ(2, defaults().integerForKey("DefaultSyncMode"));
}

TEST_F(TLiPhoneSyncControllerTest, TheFirstRunTellsTheWizardWithoutPanelOrReopening)
{
    // Without knownAnna there is no users list, no current user and no open document, as on a
    // first start.
    makeController();
    // Declared before the observer, which writes to it, so it lives longer.
    std::vector<std::string> told;
    fe::ObserverToken observer = fe::NotificationCenter::defaultCenter().addObserver(
        TLStartupSyncWizardController::kUpdateSyncWizardKey, nullptr, [&](const fe::Notification& n) {
            told.push_back(n.userInfo.at(TLStartupSyncWizardController::kVerginUserNameKey).string()->c_str());
        });

    // A garbage file: nothing for the wizard, and the failure is shown.
    EXPECT_EQ(Sim::Ending::Failed, sync("not a database").ending);
    EXPECT_TRUE(told.empty());
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ("The synchronization with the handheld failed.", m_seam->alerts()[0].messageText.toStdString());

    // The device is unknown here, so its sync waits for a confirmation; 0 accepts.
    m_seam->answerAlert(0);
    Sim::Outcome outcome = sync(makeHandheldFile(home(), "Anna", "0042", {{"Garden"}}));
    ASSERT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    EXPECT_EQ(std::vector<std::string>{"Anna"}, told);
    EXPECT_TRUE(sameBytes(bytesOf(userPath("Anna", "0042")), asString(outcome.received)));
    // The garbage file added no event. This one comes without "(panel up)", so the panel was
    // hidden when the document was let go.
    EXPECT_EQ((std::vector<std::string>{"forget"}), m_application.events) << "no panel, no reopening";
    EXPECT_EQ("Anna", defaults().stringForKey("CurrentIPhoneUser").value_or(""));

    // The wizard's completion shows the menu items.
    QAction item, separator;
    m_controller->setIPhoneSyncMenuItem(&item, &separator);
    // A new QAction is visible, so it was setIPhoneSyncMenuItem that hid it.
    EXPECT_FALSE(item.isVisible());
    fe::NotificationCenter::defaultCenter().post(TLStartupSyncWizardController::kSyncWizardCompletion);
    EXPECT_TRUE(item.isVisible());
    EXPECT_TRUE(separator.isVisible());
    EXPECT_EQ("unhide", m_application.events.back());
}

TEST_F(TLiPhoneSyncControllerTest, TheAddressShownIsTheWirelessOneFirst)
{
    using A = TLNetworkInterfaces::Address;
    struct Case {
        std::vector<A> addresses;
        const char* expected;
    };
    // In the second case neither the loopback entry nor the eth0 with its first flag false counts.
    // In the third, wlan0 is passed over for its empty address and wlp3s0 wins although eth0 comes
    // earlier. In the last there is no wireless entry, so the first wired one with an address is
    // taken.
    const Case cases[] = {
        {{}, "None"},
        {{{"lo", true, true, "127.0.0.1"}, {"eth0", false, false, "10.0.0.2"}}, "None"},
        {{{"eth0", true, false, "10.0.0.2"}, {"wlan0", true, false, ""}, {"wlp3s0", true, false, "192.168.1.7"}}, "192.168.1.7"},
        {{{"eth0", true, false, ""}, {"eth0", true, false, "10.0.0.2"}, {"eth1", true, false, "10.0.1.2"}}, "10.0.0.2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, TLNetworkInterfaces::currentIPAddress(c.addresses));

    defaults().setBool("TLShowSyncWizardKey", true);
    makeController();
    m_controller->showSyncPreferenceWindow();
    // The fixture's interface list is empty, so the label shows the same "None" as the first case
    // above.
    EXPECT_EQ("Desktop IP Address - None", m_controller->ipAddress()->text().toStdString());
    EXPECT_TRUE(m_controller->syncWindow()->isVisible());
}

TEST_F(TLiPhoneSyncControllerTest, AFailedPublicationIsShown)
{
    makeController([] { return std::make_unique<FakePublisher>(); });
    // The publisher fails immediately, but the alert waits on the main queue and appears only when
    // that is run.
    fe::MainQueue::runPending();
    ASSERT_EQ(1u, m_seam->alerts().size());
    // The -7 is the code FakePublisher handed over, so it has to reach the text unchanged.
    EXPECT_EQ((QStringList{"Error -7", "Could not publish servie", "OK"}), m_seam->texts());
}

}  // namespace
