// Whole synchronisations with a simulated handheld, against the application as it runs: the
// application delegate, its document and password window, the first-run wizard and the sync
// controller with its server on the loopback.

#include <optional>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "BWServer.h"
#include "TLDatabaseLocation.h"
#include "TLDesktopDocument.h"
#include "TLEnterPasswordController.h"
#include "TLStartupSyncWizardController.h"
#include "TLiPhoneSyncController.h"
#include "TLiPhoneSyncTestSupport.h"
#include "ScopedEnv.h"
#include "TWAppTest.h"
#include "TWApplication.h"

using namespace synctest;

namespace {

// Counts how often a widget is shown.
class ShowCounter : public QObject {
public:
    // Counting starts here, so a show before the counter was made is not included. Qt drops the
    // filter when the counter is destroyed, so it may go before the widget it watches.
    explicit ShowCounter(QWidget* widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) ++shows;
        // False passes the event on to the widget, so counting does not change what is shown.
        return false;
    }
};

class TWApplicationSyncTest : public TWAppTest {
protected:
    // HOME must point into the temporary folder before launch(), because the database paths the
    // tests expect are built under it. The manual clock is made before the application too, so
    // delayed work on the main queue runs only when a test or the simulated device moves time on.
    void SetUp() override
    {
        TWAppTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_homeEnv.emplace("HOME", home());
        m_clock = std::make_unique<fe::ScopedManualClock>();
    }
    void TearDown() override
    {
        // The application goes first, while the clock, the default database and HOME it ran with
        // are still in place. The base class then clears the queue and removes the seam and the
        // defaults.
        m_app.reset();
        m_clock.reset();
        FeSqlite::setDefaultDatabase(nullptr);
        m_homeEnv.reset();
        TWAppTest::TearDown();
    }

    std::string home() const { return m_home.path().toStdString(); }
    std::string base() const { return home() + "/Documents/Tellomar Desktop"; }
    // For example, user "Anna" with key "0042" gives Anna(0042)/Anna.tldatabase below base(). The
    // key keeps two device users of the same name in separate folders.
    std::string userPath(const std::string& user, const std::string& key) const
    {
        return base() + "/" + user + "(" + key + ")/" + user + ".tldatabase";
    }
    static void usersList(const fe::Dictionary& list)
    {
        std::string error;
        ASSERT_TRUE(TLDatabaseLocation::writeUsersList(list, &error)) << error;
    }

    // Starts the application with the real sync controller instead of a fake one. Users list,
    // databases and defaults have to be in place before the call, since launching already decides
    // between wizard, password window and document.
    TWApplication& launch()
    {
        TWApplication::Environment environment;
        environment.makeSyncController = [this](TWApplication& application) {
            TLiPhoneSyncController::Environment sync;
            BWServerSettings settings;
            settings.address = "127.0.0.1";
            // No fixed port is claimed, so runs side by side do not collide. sync() asks the
            // server for its port instead of assuming one.
            settings.staticPort = 0;
            sync.serverSettings = settings;
            // A null publisher: the simulated device is given the port directly and needs no
            // service announced on the network.
            sync.makePublisher = [] { return std::unique_ptr<BWServicePublisher>(); };
            auto controller = std::make_unique<TLiPhoneSyncController>(&application, sync);
            // Kept before ownership passes to the application, which is the only holder from here
            // on.
            m_sync = controller.get();
            return controller;
        };
        environment.sleep = [](double) {};
        m_app = std::make_unique<TWApplication>(std::move(environment));
        m_app->launch();
        return *m_app;
    }

    // Runs one device session to its end. The predicate tells runDevice when the desktop side has
    // finished as well, so a test can look at files and windows as soon as this returns.
    Sim::Outcome sync(const std::string& database, Sim::Options options = {})
    {
        return runDevice(*m_clock, m_sync->server()->staticPort(), database, [this] { return !m_sync->isSyncing(); }, options);
    }

    TLDesktopDocument* document() const { return m_app->docController(); }
    std::string openPath() const { return document() ? document()->path() : std::string(); }
    // A missing controller or a missing panel counts as "not up", so this can be asked at any
    // point after launch().
    bool passwordWindowUp() const
    {
        QWidget* panel = m_app->enterPasswordController() ? m_app->enterPasswordController()->panel() : nullptr;
        return panel && panel->isVisible();
    }
    void enterPassword(const std::string& password)
    {
        m_app->enterPasswordController()->passwordField()->setText(QString::fromStdString(password));
        m_app->enterPasswordController()->ok();
        // The document opens a short delay after the right password is accepted; 0.2 seconds on
        // the manual clock takes the test past it.
        fe::MainQueue::advance(*m_clock, 0.2);
    }
    // Whether the progress panel was up when the document's windows closed for the merge.
    void watchPanelAtClose()
    {
        // Emptied first, so that a document which never closes leaves no value at all, which
        // differs from a panel that was down. Call this while the document is open and before the
        // sync; it watches that one document, not the one opened afterwards.
        m_panelUpAtClose.reset();
        QObject::connect(document(), &QObject::destroyed, [this] { m_panelUpAtClose = m_sync->iPhoneSyncPanel()->isVisible(); });
    }

    QTemporaryDir m_home;
    std::optional<fe::test::ScopedEnv> m_homeEnv;
    std::unique_ptr<fe::ScopedManualClock> m_clock;
    std::unique_ptr<TWApplication> m_app;
    // Owned by m_app and set while launch() runs; it must not be used once m_app is reset.
    TLiPhoneSyncController* m_sync = nullptr;
    std::optional<bool> m_panelUpAtClose;
};

TEST_F(TWApplicationSyncTest, KnownDeviceMergesAndTheDocumentReopensOnTheMergedFile)
{
    // True means the wizard is over, whatever the key's name suggests: the first-run test below
    // finds it false after a failed sync and true after a merged one.
    defaults().setBool("TLShowSyncWizardKey", true);
    usersList({{"0042", fe::Value("Anna")}});
    const std::string anna = userPath("Anna", "0042");
    makeDesktopDatabase(anna);
    defaults().setString("CurrentIPhoneUser", "Anna");
    launch();
    ASSERT_EQ(anna, openPath());
    watchPanelAtClose();

    Sim::Outcome outcome = sync(makeHandheldFile(home(), "Anna", "0042", {{"Garden"}}));

    ASSERT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    ASSERT_EQ(anna, openPath());
    // Byte for byte but for the change counter that the reopening moved on.
    EXPECT_TRUE(sameDatabase(bytesOf(anna), asString(outcome.received)));
    EXPECT_NE(std::string::npos, classesOf(anna).find("Garden"));
    // Comparing with an optional holding true also fails when the value is empty, that is, when
    // the document was never closed for the merge.
    EXPECT_EQ(std::optional<bool>(true), m_panelUpAtClose) << "the panel stays up while the document closes";
    EXPECT_FALSE(m_sync->iPhoneSyncPanel()->isVisible());
    EXPECT_FALSE(passwordWindowUp());
    // The document closes and reopens during the merge, and that must not be taken for the user
    // closing the last window.
    EXPECT_EQ(0, m_seam->terminateCount());
    EXPECT_TRUE(m_seam->alerts().empty());
}

TEST_F(TWApplicationSyncTest, WhatDidNotReachTheDeviceIsRestoredAndReopened)
{
    defaults().setBool("TLShowSyncWizardKey", true);
    usersList({{"0042", fe::Value("Anna")}});
    const std::string anna = userPath("Anna", "0042");
    makeDesktopDatabase(anna);
    defaults().setString("CurrentIPhoneUser", "Anna");
    launch();
    // Read after launch, so whatever the first opening wrote to the file does not count as a
    // change.
    const std::string before = bytesOf(anna);
    const std::string handheld = makeHandheldFile(home(), "Anna", "0042", {{"Garden"}});
    // Both rounds use the same running application. The second therefore also shows that the
    // database restored after the first can go through another sync.
    for (Sim::Point point : {Sim::Point::SecondQuestion, Sim::Point::DownloadChunk}) {
        SCOPED_TRACE(Sim::pointName(point));
        // Fresh options in each round, so a round either cancels or drops the connection, never
        // both.
        Sim::Options options;
        (point == Sim::Point::SecondQuestion ? options.cancelAt : options.dropAt) = point;
        sync(handheld, options);
        EXPECT_EQ(anna, openPath());
        EXPECT_TRUE(sameDatabase(before, bytesOf(anna)));
        EXPECT_EQ(std::string::npos, classesOf(anna).find("Garden"));
    }
}

TEST_F(TWApplicationSyncTest, TheKeptContextGoesOnlyToTheFileItOpens)
{
    defaults().setBool("TLShowSyncWizardKey", true);
    usersList({{"0042", fe::Value("Anna")}, {"0043", fe::Value("Bob")}});
    makeDesktopDatabase(userPath("Anna", "0042"), "annapw");
    makeDesktopDatabase(userPath("Bob", "0043"), "bobpw");
    defaults().setString("CurrentIPhoneUser", "Anna");
    launch();
    ASSERT_TRUE(passwordWindowUp());
    enterPassword("annapw");
    ASSERT_EQ(userPath("Anna", "0042"), openPath());
    const TLBlowfishContextPtr annaContext = document()->blowfishContext();
    ASSERT_NE(nullptr, annaContext);
    // The controller holds the same context object as the document, which is what lets the merge
    // reopen the file without asking.
    EXPECT_EQ(annaContext, m_sync->blowfishContext());

    // The same user: reopened at once with the kept context.
    ASSERT_EQ(Sim::Ending::Merged, sync(makeHandheldFile(home(), "Anna", "0042", {}, "annapw")).ending);
    EXPECT_FALSE(passwordWindowUp());
    ASSERT_EQ(userPath("Anna", "0042"), openPath());
    // Equality of the pointers shows that the kept context was handed back, not a new one made
    // from the password.
    EXPECT_EQ(annaContext, document()->blowfishContext());

    // Another user's protected database: the password window, never Anna's context.
    ASSERT_EQ(Sim::Ending::Merged, sync(makeHandheldFile(home(), "Bob", "0043", {}, "bobpw")).ending);
    EXPECT_TRUE(passwordWindowUp());
    // Bob's file stays closed until his own password is given, although a context from Anna's file
    // is at hand.
    EXPECT_EQ(nullptr, document());
    enterPassword("bobpw");
    ASSERT_EQ(userPath("Bob", "0043"), openPath());
    EXPECT_NE(nullptr, document()->blowfishContext());
    EXPECT_NE(annaContext, document()->blowfishContext());

    // A new device whose file has a check value: the password window too.
    m_seam->answerAlert(0);
    // Key 0050 is not in the users list, so this device is new. The alert's answer is set before
    // the sync because nothing can supply it while the sync runs.
    ASSERT_EQ(Sim::Ending::Merged, sync(makeHandheldFile(home(), "Carol", "0050", {}, "carolpw")).ending);
    EXPECT_TRUE(passwordWindowUp());
    enterPassword("carolpw");
    EXPECT_EQ(userPath("Carol", "0050"), openPath());
}

TEST_F(TWApplicationSyncTest, TheFirstRunWaitsForTheHandheldAndFinishOpensItsDatabase)
{
    // Neither the wizard key nor a users list is set, which makes this a first run.
    launch();
    TLStartupSyncWizardController* wizard = m_app->setupWizard();
    ASSERT_NE(nullptr, wizard);
    ASSERT_NE(nullptr, m_sync->iPhoneSyncMenuItem());
    EXPECT_FALSE(m_sync->iPhoneSyncMenuItem()->isVisible());
    ASSERT_TRUE(wizard->syncWizardWindow()->isVisible());

    // A garbage file: the wizard keeps waiting and the failure is shown.
    EXPECT_EQ(Sim::Ending::Failed, sync("garbage").ending);
    // A failed sync does not count as the first one, so the key stays unset and the wizard stays
    // on step 1.
    EXPECT_FALSE(defaults().boolForKey("TLShowSyncWizardKey"));
    EXPECT_EQ("1", wizard->currentStepIdentifier().toStdString());
    ASSERT_EQ(1u, m_seam->alerts().size());

    // The confirmed first sync: no panel, step 3 with the device user's name.
    ShowCounter panel(m_sync->iPhoneSyncPanel());
    m_seam->answerAlert(0);
    Sim::Outcome outcome = sync(makeHandheldFile(home(), "Anna", "0042", {{"Garden"}}, "annapw"));
    ASSERT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    EXPECT_EQ(0, panel.shows);
    // The merge itself sets the key; finish() has not been called yet.
    EXPECT_TRUE(defaults().boolForKey("TLShowSyncWizardKey"));
    EXPECT_EQ("3", wizard->currentStepIdentifier().toStdString());
    EXPECT_NE(-1, wizard->userNameLabel()->text().indexOf("Anna"));
    EXPECT_EQ(nullptr, document());
    // An exact comparison is possible here because no document has opened the file yet. After a
    // reopening the change counter would differ, hence sameDatabase in the test of the known
    // device.
    EXPECT_TRUE(sameBytes(bytesOf(userPath("Anna", "0042")), asString(outcome.received)));

    // Finish: the password window for the file's check value, then the database.
    wizard->finish();
    // Runs what finish() left on the main queue, which nothing else pumps in these tests.
    fe::MainQueue::runPending();
    ASSERT_TRUE(passwordWindowUp());
    enterPassword("annapw");
    EXPECT_EQ(userPath("Anna", "0042"), openPath());
    EXPECT_FALSE(m_app->isSetPasswordMenuItemHidden());
    ASSERT_NE(nullptr, m_sync->iPhoneSyncMenuItem());
    EXPECT_TRUE(m_sync->iPhoneSyncMenuItem()->isVisible());
    EXPECT_EQ(0, m_seam->terminateCount());
}

}  // namespace
