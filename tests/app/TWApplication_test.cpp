/*
 * Drives a TWApplication in process, from launch to termination, and checks its documents, lock
 * files, stored defaults, alerts and menus. The main fixture provides a temporary home folder and
 * an application whose sync controller, waits and program starts only record what they are asked.
 * A test lays out users list, databases and alert answers first, because launch() already chooses
 * between wizard, password window and document. Delayed opening happens as the test advances a
 * manual clock. The conduit fixture adds a second bus connection, from which notifications are
 * posted as the conduit would post them.
 */
#include "TWApplication.h"

#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "FeDate.h"
#include "FeLockFile.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "TLConduitMessagingClient.h"
#include "TLConduitNames.h"
#include "TLConduitNotification.h"
#include "TLDatabaseLocation.h"
#include "TLDatabasePassword.h"
#include "TLDesktopDocument.h"
#include "TLEAccount.h"
#include "TLEMigrationHandler.h"
#include "TLStartupSyncWizardController.h"
#include "TWAppTest.h"
#include "TWDBusTestSupport.h"
#include "TWDisplayPreferences.h"
#include "TWDistributedNotificationCenter.h"

namespace {

namespace fs = std::filesystem;

// The sync controller as the application sees it, recording what it is told.
class RecordingSyncController : public TWSyncControllerInterface {
public:
    // Only counted: no server runs, so these tests need no network.
    void startServer() override { ++starts; }
    // Keeps the latest context, so a test can compare it with the one the open document uses, and
    // blowfishContext() gives it back to the application.
    void setBlowfishContext(TLBlowfishContextPtr context) override
    {
        this->context = std::move(context);
        ++contexts;
    }
    TLBlowfishContextPtr blowfishContext() const override { return context; }

    int starts = 0;
    int contexts = 0;
    TLBlowfishContextPtr context;
};

// An environment variable set for one test.
class ScopedVariable {
public:
    // The name is kept as a pointer, not copied, so it has to outlive the object; the callers pass
    // literals.
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        // An unset variable leaves m_old empty, while one set to an empty string is remembered as
        // such. The destructor needs that difference to choose between setting and unsetting.
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string bytesOf(const std::string& path)
{
    // Binary, so the comparison sees the exact bytes. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TWApplicationTest : public TWAppTest {
protected:
    // The variables are set before any application exists, so databases, users list and settings
    // land in the temporary folder and not in the home of whoever runs the tests.
    void SetUp() override
    {
        TWAppTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_homeVariable = std::make_unique<ScopedVariable>("HOME", home());
        // Set as well as HOME, because an inherited XDG_CONFIG_HOME would take precedence over the
        // .config folder in the new home.
        m_configVariable = std::make_unique<ScopedVariable>("XDG_CONFIG_HOME", home() + "/.config");
        fe::MainQueue::clear();
    }
    void TearDown() override
    {
        // The application is destroyed while HOME and the default database are still the test's
        // own. The old variables come back only after that, and the base class removes seam and
        // defaults last.
        m_app.reset();
        FeSqlite::setDefaultDatabase(nullptr);
        m_configVariable.reset();
        m_homeVariable.reset();
        TWAppTest::TearDown();
    }

    std::string home() const { return m_home.path().toStdString(); }
    std::string base() const { return home() + "/Documents/Tellomar Desktop"; }
    // The database used when the current name is not in the users list.
    std::string standalonePath() const { return base() + "/Standalone.tldatabase"; }
    // For example, "Ann" with key "A1" gives Ann(A1)/Ann.tldatabase below base().
    std::string userPath(const std::string& user, const std::string& key) const
    {
        return base() + "/" + user + "(" + key + ")/" + user + ".tldatabase";
    }

    // Setting the key to true means the wizard has been completed; without it launch() shows the
    // wizard and opens no database.
    void wizardDone() { defaults().setBool("TLShowSyncWizardKey", true); }
    // The list maps a device key to a user name, so keys are unique but a name may occur twice. It
    // is written below HOME, which SetUp() must have redirected by then.
    static void usersList(const fe::Dictionary& list)
    {
        std::string error;
        ASSERT_TRUE(TLDatabaseLocation::writeUsersList(list, &error)) << error;
    }
    // A database as a previous run left it: migrated and seeded, with a password when given.
    static void makeDatabase(const std::string& path, const std::string& password = {})
    {
        fs::create_directories(fs::path(path).parent_path());
        {
            auto database = FeSqlite::open(path);
            // Migration and password both work on the default database, so the new file has to
            // take that role for the moment.
            FeSqlite::setDefaultDatabase(database);
            ASSERT_TRUE(TLEMigrationHandler::migrate());
            if (!password.empty()) TLDatabasePassword::setPassword(password, nullptr);
            // Given up again before the scope ends, so that the file is not still held here when
            // the application comes to open it.
            FeSqlite::setDefaultDatabase(nullptr);
        }
    }
    // A file of schema version `version`, too old to open.
    static void makeOldDatabase(const std::string& path, int version, const std::string& account = "Old Checking")
    {
        // Only enough tables to look like an earlier format. The account name marks the content,
        // so a test can tell two old files apart, or notice that an old one was carried into a
        // fresh database.
        fs::create_directories(fs::path(path).parent_path());
        auto database = FeSqlite::open(path);
        database->execute("CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT)");
        database->execute("INSERT INTO accounts (name) VALUES ('" + account + "')");
        database->execute("CREATE TABLE schema_info (version integer)");
        database->setSchemaVersion(version);
    }

    // Builds the application without launching it, so a test can call a single method or add
    // preparations that need the object. The recorders refer to this fixture, and TearDown()
    // destroys the application before them.
    TWApplication& makeApp(int conduitTimeoutMilliseconds = 2000)
    {
        TWApplication::Environment environment;
        environment.makeSyncController = [this](TWApplication&) {
            auto controller = std::make_unique<RecordingSyncController>();
            // A plain pointer for the checks; the application owns the controller and ends its
            // life.
            m_sync = controller.get();
            return controller;
        };
        // The timeout limits how long a question to a conduit that does not answer may block. The
        // test with a silent service lowers it to 100 milliseconds.
        environment.conduit = std::make_shared<TLConduitMessagingClient>(QDBusConnection::sessionBus(), conduitTimeoutMilliseconds);
        // The wait is recorded and returns at once. m_onSleep runs after the recording, so a hook
        // that reads m_sleeps.size() sees the number of the current wait, starting at 1.
        environment.sleep = [this](double seconds) {
            m_sleeps.push_back(seconds);
            if (m_onSleep) m_onSleep();
        };
        environment.startProgram = [this](const QString& program, const QStringList& arguments) {
            // Program and arguments are joined with spaces only to compare them as one string; the
            // application passes them separately.
            m_started << program + " " + arguments.join(" ");
            return true;
        };
        environment.openFile = [this](const QString& path) {
            m_opened << path;
            return true;
        };
        m_app = std::make_unique<TWApplication>(std::move(environment));
        return *m_app;
    }
    TWApplication& launch()
    {
        TWApplication& app = makeApp();
        app.launch();
        return app;
    }

    TLDesktopDocument* document() const { return m_app->docController(); }
    std::string openPath() const { return document() ? document()->path() : std::string(); }
    QWidget* passwordWindow() const { return m_app->enterPasswordController()->panel(); }
    // Only fills in the field and confirms. The document opens 0.1 seconds later on the main
    // queue, so a test that expects it has to advance its clock.
    void enterPassword(const std::string& password)
    {
        m_app->enterPasswordController()->passwordField()->setText(QString::fromStdString(password));
        m_app->enterPasswordController()->ok();
    }
    // Null when the menu has no such user. The menu is searched afresh on each call, so the result
    // fits its present state.
    QAction* userItem(const std::string& user) const
    {
        for (QAction* item : m_app->userMenu()->actions())
            if (item->text().toStdString() == user) return item;
        return nullptr;
    }
    // Joins the checked names, each followed by a semicolon. "Ann;" therefore says that Ann is
    // checked and nobody else; a mark left behind would give "Ann;Bob;".
    std::string checkedUsers() const
    {
        std::string checked;
        for (QAction* item : m_app->userMenu()->actions())
            if (item->isChecked()) checked += item->text().toStdString() + ";";
        return checked;
    }
    // The texts since the seam was installed, in order. They are not cleared between steps, so a
    // later step is checked against the whole list.
    QStringList alertTexts() const
    {
        QStringList texts;
        for (const TWAlert& alert : m_seam->alerts()) texts << alert.messageText;
        return texts;
    }

    QTemporaryDir m_home;
    std::unique_ptr<ScopedVariable> m_homeVariable;
    std::unique_ptr<ScopedVariable> m_configVariable;
    std::unique_ptr<TWApplication> m_app;
    RecordingSyncController* m_sync = nullptr;
    std::vector<double> m_sleeps;
    // Lets a test change something during a wait, such as releasing a lock the application is
    // waiting for.
    std::function<void()> m_onSleep;
    QStringList m_started;
    QStringList m_opened;
};

// ----- where the databases are

TEST_F(TWApplicationTest, UsersDatabasesLieInTheBaseFolder)
{
    TWApplication& app = makeApp();
    // Ann is listed twice and resolves to the first key, A1, not C3. Carol is not listed and "ann"
    // differs in case, so both fall back to the standalone file.
    usersList({{"A1", "Ann"}, {"B2", "Bob"}, {"C3", "Ann"}, {"K", "../x"}});
    struct Case {
        const char* user;
        std::string path;
    } cases[] = {
        {"Ann", userPath("Ann", "A1")},
        {"Bob", userPath("Bob", "B2")},
        {"Carol", standalonePath()},
        {"ann", standalonePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(c.path, app.pathToDatabase(app.getIphoneDBName(c.user)));
    }
    // A listed name never leads out of the base folder.
    const fs::path escaped = fs::path(app.pathToDatabase(app.getIphoneDBName("../x"))).lexically_normal();
    // After the ".." parts are resolved the file must still lie exactly one folder below the base:
    // its parent's parent is the base itself.
    EXPECT_EQ(fs::path(base()), escaped.parent_path().parent_path());
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(0700, int(fs::status(base()).permissions() & fs::perms::all));

    usersList({});
    EXPECT_EQ(standalonePath(), app.pathToDatabase(app.getIphoneDBName("Ann")));
}

TEST_F(TWApplicationTest, CurrentUserIsTheFirstListedWhenNoneIsStored)
{
    TWApplication& app = makeApp();
    // Standalone is only the answer for want of a user; as the next check shows, it is not stored
    // as the current one.
    EXPECT_EQ("Standalone", app.databaseName());
    EXPECT_TRUE(defaults().objectForKey("CurrentIPhoneUser").isNull());

    // First means first by key, not by the order given here: A1 comes before B2, so Ann is chosen,
    // and the choice is stored at once.
    usersList({{"B2", "Bob"}, {"A1", "Ann"}});
    EXPECT_EQ("Ann", app.databaseName());
    EXPECT_EQ("Ann", defaults().stringForKey("CurrentIPhoneUser").value_or(""));
    // Once a name is stored, it wins over the first in the list.
    defaults().setString("CurrentIPhoneUser", "Bob");
    EXPECT_EQ("Bob", app.databaseName());
}

// ----- start-up

// Keeps what the user defaults write.
class RecordingStore : public fe::UserDefaults::Store {
public:
    // Writes into a dictionary that belongs to the test, which can thus look at the saved values
    // after the store has been handed to the user defaults.
    explicit RecordingStore(fe::Dictionary& saved) : m_saved(saved) {}
    // Starts empty, as on a machine without saved settings.
    fe::Dictionary load() override { return {}; }
    bool save(const fe::Dictionary& values) override
    {
        m_saved = values;
        return true;
    }

private:
    fe::Dictionary& m_saved;
};

TEST_F(TWApplicationTest, DefaultsAreRegisteredBeforeAnythingReadsThem)
{
    fe::Dictionary saved;
    // Replaces the defaults from the base fixture, in which showDecimals is already registered.
    // The value found after launch() can then only come from the application's own registration.
    fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(std::make_unique<RecordingStore>(saved)));
    launch();
    EXPECT_TRUE(defaults().boolForKey("showDecimals"));
    EXPECT_FALSE(defaults().objectForKey("DefaultSyncMode").isNull());
    // Registered, not stored: the preferences find the registered value and leave it there.
    EXPECT_EQ(0u, saved.count("showDecimals"));
}

TEST_F(TWApplicationTest, FirstStartShowsTheWizardAndOpensNothing)
{
    // No wizard key and no users list. The server must run all the same, since the wizard waits
    // for the handheld's first sync.
    TWApplication& app = launch();
    ASSERT_NE(nullptr, app.setupWizard());
    EXPECT_TRUE(app.setupWizard()->syncWizardWindow()->isVisible());
    EXPECT_EQ(1, m_sync->starts);
    EXPECT_EQ(nullptr, document());
    // Not even an empty standalone file may appear before the user has finished the wizard.
    EXPECT_FALSE(fs::exists(standalonePath()));
    EXPECT_FALSE(app.isObservingConduit());
    EXPECT_TRUE(app.isSetPasswordMenuItemHidden());
    EXPECT_FALSE(passwordWindow()->isVisible());
}

// No database file is prepared: the application creates and fills Ann's on opening. The lock file
// lies beside it, with ".lock" added to the full name.
TEST_F(TWApplicationTest, UnprotectedDatabaseOpensAtOnceAndKeepsItsLockUntilTheEnd)
{
    wizardDone();
    usersList({{"A1", "Ann"}});
    TWApplication& app = launch();
    EXPECT_EQ(1, m_sync->starts);
    EXPECT_EQ(nullptr, app.setupWizard());
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(userPath("Ann", "A1"), openPath());
    EXPECT_EQ("Ann", defaults().stringForKey("CurrentIPhoneUser").value_or(""));
    ASSERT_NE(nullptr, document()->mainWindow());
    EXPECT_TRUE(document()->mainWindow()->isVisible());
    EXPECT_FALSE(passwordWindow()->isVisible());
    EXPECT_TRUE(fs::exists(userPath("Ann", "A1") + ".lock"));
    EXPECT_EQ("Ann;", checkedUsers());
    // The application's menus join the main window's, Set Password shown.
    QMenuBar* bar = document()->mainWindow()->menuBar();
    EXPECT_TRUE(bar->actions().contains(app.userMenu()->menuAction()));
    // The action is looked up by its object name, which is independent of the visible menu text.
    QAction* setPassword = bar->findChild<QAction*>("setOrChangePassword:");
    ASSERT_NE(nullptr, setPassword);
    EXPECT_TRUE(setPassword->isVisible());

    // The two calls are made in the order of a real quit. The document and its lock have to be
    // gone afterwards, and closing the window on the way must not ask for termination once more.
    app.applicationShouldTerminate();
    app.applicationWillTerminate();
    EXPECT_EQ(nullptr, document());
    EXPECT_FALSE(fs::exists(userPath("Ann", "A1") + ".lock"));
    EXPECT_EQ(0, m_seam->terminateCount());
}

TEST_F(TWApplicationTest, ProtectedDatabaseWaitsForItsPassword)
{
    wizardDone();
    usersList({{"A1", "Ann"}, {"B2", "Bob"}});
    makeDatabase(userPath("Ann", "A1"), "secret");
    // Made before launch(), so that the delay after the password is measured on this clock.
    fe::ScopedManualClock clock;
    TWApplication& app = launch();
    EXPECT_EQ(nullptr, document());
    ASSERT_TRUE(passwordWindow()->isVisible());
    EXPECT_FALSE(app.enterPasswordController()->isSwitching());
    EXPECT_TRUE(app.enterPasswordController()->palmUsersPopup()->isEnabled());
    EXPECT_EQ("Ann", app.enterPasswordController()->selectedUser());

    // Differs from the right password only in the case of its first letter. The window accepts
    // another try after the alert.
    enterPassword("Secret");
    EXPECT_EQ(QStringList{"Your password is incorrect. Passwords are case-sensitive."}, alertTexts());
    enterPassword("secret");
    // Half the delay: nothing may be open yet. The next 0.05 seconds complete the 0.1 and the
    // document appears.
    fe::MainQueue::advance(clock, 0.05);
    EXPECT_EQ(nullptr, document());
    fe::MainQueue::advance(clock, 0.05);
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(userPath("Ann", "A1"), openPath());
    ASSERT_NE(nullptr, document()->blowfishContext());
    // The sync controller receives the document's own context, so a later sync can work with the
    // protected file.
    EXPECT_EQ(document()->blowfishContext(), m_sync->context);
    EXPECT_EQ(0, m_seam->terminateCount());
}

TEST_F(TWApplicationTest, CancelAtStartUpEnds)
{
    wizardDone();
    usersList({{"A1", "Ann"}});
    makeDatabase(userPath("Ann", "A1"), "secret");
    TWApplication& app = launch();
    app.enterPasswordController()->cancel();
    // Without an open document there is nothing to go back to, so Cancel asks to terminate. The
    // seam only counts the request and the test process lives on.
    EXPECT_EQ(1, m_seam->terminateCount());
    EXPECT_EQ(nullptr, document());
}

TEST_F(TWApplicationTest, UnreadableCheckValueAsksForThePassword)
{
    wizardDone();
    fs::create_directories(base());
    // This text lacks the header of an SQLite file, so the check value cannot be read. Such a file
    // is treated as protected, not as one without a password, and even an empty password is
    // refused.
    std::ofstream(standalonePath()) << "this is not a database, whatever its name says";
    TWApplication& app = launch();
    EXPECT_EQ(nullptr, document());
    EXPECT_TRUE(passwordWindow()->isVisible());
    EXPECT_FALSE(app.checkPassword("Standalone", ""));
}

// ----- failures while opening

TEST_F(TWApplicationTest, IncompatibleDatabaseQuitLeavesTheFile)
{
    wizardDone();
    // Version 7, where a database made by the present code has 19, as the Reset test shows.
    makeOldDatabase(standalonePath(), 7);
    const std::string before = bytesOf(standalonePath());
    // Answer 0 is Quit and 1 is Reset. It has to be set in advance, since the alert comes up
    // inside launch().
    m_seam->answerAlert(0);
    launch();
    EXPECT_EQ((QStringList{"The existing Tellomar database is in an incompatible format."}), alertTexts());
    EXPECT_EQ("Press \"Quit\" to leave the database unchanged or \"Reset\" to rename the exising database and start fresh.",
              m_seam->alerts()[0].informativeText.toStdString());
    EXPECT_EQ(1, m_seam->terminateCount());
    EXPECT_EQ(nullptr, document());
    EXPECT_TRUE(before == bytesOf(standalonePath()));
    // The lock taken for the attempt is given back, or the next start would find the database in
    // use.
    EXPECT_FALSE(fs::exists(standalonePath() + ".lock"));
}

TEST_F(TWApplicationTest, ResetKeepsEveryOldFileAndOpensAFreshOne)
{
    wizardDone();
    makeOldDatabase(standalonePath(), 7);
    const std::string first = bytesOf(standalonePath());
    m_seam->answerAlert(1);
    TWApplication& app = launch();
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(19, document()->schemaVersion());
    EXPECT_FALSE(TLEAccount::accounts().empty());
    EXPECT_EQ(nullptr, TLEAccount::findFirstByName("Old Checking"));
    // The old file is renamed, not rewritten. Its schema version goes into the new name:
    // Standalone with version 7 becomes Standalone_7.
    EXPECT_TRUE(first == bytesOf(base() + "/Standalone_7.tldatabase"));

    // The application must let go of the database before the file is removed and replaced by
    // another old one.
    app.forgetDocument();
    fs::remove(standalonePath());
    makeOldDatabase(standalonePath(), 7, "Old Savings");
    const std::string second = bytesOf(standalonePath());
    // If both old files had the same bytes, the checks below could not tell a kept backup from an
    // overwritten one.
    ASSERT_FALSE(first == second);
    m_seam->answerAlert(1);
    app.openDatabase(standalonePath());
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(19, document()->schemaVersion());
    EXPECT_TRUE(first == bytesOf(base() + "/Standalone_7.tldatabase"));
    // Standalone_7 is already taken, so the second old file gets the suffix "-2" and the first
    // backup stays as it was.
    EXPECT_TRUE(second == bytesOf(base() + "/Standalone_7-2.tldatabase"));
    EXPECT_EQ(0, m_seam->terminateCount());
}

TEST_F(TWApplicationTest, FailedOpenIsFatalAndLetsTheLockGo)
{
    wizardDone();
    struct Case {
        const char* name;
        // Brings about the failure, after the base folder has been made anew and before the
        // application opens the path.
        std::function<void(const std::string& path)> prepare;
    } cases[] = {
        // No file can be opened at a folder: an exception out of the document.
        {"exception", [](const std::string& path) { fs::create_directories(path); }},
        // Seeding needs the default lists, which are not there: the migration fails.
        {"migration error", [](const std::string&) { ::setenv("TELLOMAR_RESOURCES", "/nonexistent/tellomar-resources", 1); }},
    };
    const std::string resources = std::getenv("TELLOMAR_RESOURCES") ? std::getenv("TELLOMAR_RESOURCES") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new application and a new seam, so alerts and termination requests
        // count from zero. m_seam has to follow the newly installed one.
        m_app.reset();
        m_seam = &TWScriptedInteraction::install();
        fs::remove_all(base());
        fs::create_directories(base());
        c.prepare(standalonePath());
        {
            // Takes in the log lines of the expected failure while the database is being opened.
            fe::LogCapture log;
            makeApp().openDatabase(standalonePath());
        }
        ::setenv("TELLOMAR_RESOURCES", resources.c_str(), 1);
        ASSERT_EQ(1u, m_seam->alerts().size());
        EXPECT_EQ("A fatal error occured while trying to open the database at '" + standalonePath() + "'.",
                  m_seam->alerts()[0].messageText.toStdString());
        EXPECT_EQ("Tellomar must quit now.", m_seam->alerts()[0].informativeText.toStdString());
        EXPECT_EQ(1, m_seam->terminateCount());
        // Whichever way opening failed, no document, lock object, default database or lock file
        // may remain.
        EXPECT_EQ(nullptr, document());
        EXPECT_EQ(nullptr, m_app->lockFile());
        EXPECT_EQ(nullptr, FeSqlite::defaultDatabase());
        EXPECT_FALSE(fs::exists(standalonePath() + ".lock"));
    }
}

// Another program holds the lock for as long as this child lives.
class LockHolder {
public:
    // The shell opens the lock file on descriptor 9, in append mode so the file is created but not
    // emptied, and "flock -n" gives up at once if it is taken. "exec sleep" keeps the same process
    // and descriptor, so killing that process frees the lock. The path arrives as $0 and is not
    // pasted into the script, so its spaces need no further quoting.
    explicit LockHolder(const std::string& lockPath)
    {
        m_process.start("/bin/sh", {"-c", "exec 9>>\"$0\" && flock -n 9 && echo locked && exec sleep 600",
                                    QString::fromStdString(lockPath)});
        // "locked" is printed only once flock has succeeded. If sh or flock is missing, or nothing
        // comes within ten seconds, the holder is not ready and the test is skipped.
        m_ready = m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("locked");
    }
    ~LockHolder() { kill(); }
    bool isReady() const { return m_ready; }
    void kill()
    {
        // Does nothing when the process has already ended, so the destructor may follow an
        // explicit kill().
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        // The system releases the lock when the process ends, so returning earlier could leave it
        // held for the next step.
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

TEST_F(TWApplicationTest, LiveLockIsNeverBrokenAndADeadOneIsTaken)
{
    wizardDone();
    makeDatabase(standalonePath());
    const std::string lockPath = standalonePath() + ".lock";
    LockHolder holder(lockPath);
    if (!holder.isReady()) GTEST_SKIP() << "no sh and flock to hold a lock from another process";

    TWApplication& app = launch();
    EXPECT_EQ(QStringList{QString::fromStdString("The database at '" + standalonePath() + "' is already open in another program.")},
              alertTexts());
    EXPECT_EQ(nullptr, document());
    EXPECT_EQ(1, m_seam->terminateCount());
    // A lock held by another process is left in place; removing the file would let two programs
    // open the same database.
    EXPECT_TRUE(fs::exists(lockPath));

    // The lock file itself remains after this. What counts is whether a process holds the lock, so
    // the same application can now take it over.
    holder.kill();
    app.openDatabase(standalonePath());
    ASSERT_NE(nullptr, document());
    ASSERT_NE(nullptr, app.lockFile());
    EXPECT_TRUE(app.lockFile()->lockHeld());
    // Still the one alert from the first attempt.
    EXPECT_EQ(1u, m_seam->alerts().size());
}

// ----- users

TEST_F(TWApplicationTest, ChoosingUsers)
{
    wizardDone();
    usersList({{"A1", "Ann"}, {"B2", "Bob"}, {"C3", "Cid"}});
    // Only Cid has a file yet, with a password. Ann's and Bob's are created without one when they
    // are first opened.
    makeDatabase(userPath("Cid", "C3"), "secret");
    defaults().setString("CurrentIPhoneUser", "Ann");
    fe::ScopedManualClock clock;
    TWApplication& app = launch();
    // Kept to compare identity: choosing the current user, or cancelling a switch, must leave this
    // very document open and not reopen the same file.
    TLDesktopDocument* ann = document();
    ASSERT_NE(nullptr, ann);
    EXPECT_EQ("Ann;", checkedUsers());

    app.chooseUser(userItem("Ann"));
    EXPECT_EQ(ann, document());

    // A protected user: the open database stays until the right password, and Cancel keeps it.
    app.chooseUser(userItem("Cid"));
    EXPECT_EQ(ann, document());
    ASSERT_TRUE(passwordWindow()->isVisible());
    // While switching, the user was already picked in the menu, so the popup is locked. At
    // start-up it is enabled, as the test of the protected database shows.
    EXPECT_TRUE(app.enterPasswordController()->isSwitching());
    EXPECT_FALSE(app.enterPasswordController()->palmUsersPopup()->isEnabled());
    EXPECT_EQ("Cid", app.enterPasswordController()->selectedUser());
    app.enterPasswordController()->cancel();
    EXPECT_EQ(ann, document());
    EXPECT_EQ("Ann;", checkedUsers());
    EXPECT_EQ("Ann", defaults().stringForKey("CurrentIPhoneUser").value_or(""));
    EXPECT_EQ(0, m_seam->terminateCount());

    // An unprotected one opens half a second after the old one is closed.
    app.chooseUser(userItem("Bob"));
    // The old document closes at once, and its lock, the check mark and the stored user change
    // with it. Only the opening is delayed.
    EXPECT_EQ(nullptr, document());
    EXPECT_FALSE(fs::exists(userPath("Ann", "A1") + ".lock"));
    EXPECT_EQ("Bob;", checkedUsers());
    EXPECT_EQ("Bob", defaults().stringForKey("CurrentIPhoneUser").value_or(""));
    // 0.4 seconds are too few; the further 0.1 reaches the half second.
    fe::MainQueue::advance(clock, 0.4);
    EXPECT_EQ(nullptr, document());
    fe::MainQueue::advance(clock, 0.1);
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(userPath("Bob", "B2"), openPath());
    // The device user's folder is made when missing, private.
    EXPECT_EQ(0700, int(fs::status(base() + "/Bob(B2)").permissions() & fs::perms::all));

    // The right password for the protected one.
    app.chooseUser(userItem("Cid"));
    enterPassword("secret");
    // After a password the delay is 0.1 seconds, not the half second of an unprotected switch.
    fe::MainQueue::advance(clock, 0.1);
    EXPECT_EQ(userPath("Cid", "C3"), openPath());
    EXPECT_EQ("Cid;", checkedUsers());
    EXPECT_EQ("Cid", defaults().stringForKey("CurrentIPhoneUser").value_or(""));
    EXPECT_NE(nullptr, document()->blowfishContext());
    EXPECT_EQ(0, m_seam->terminateCount());
}

TEST_F(TWApplicationTest, ClosingTheMainWindowEndsButASwitchDoesNot)
{
    wizardDone();
    usersList({{"A1", "Ann"}, {"B2", "Bob"}});
    fe::ScopedManualClock clock;
    TWApplication& app = launch();
    app.chooseUser(userItem("Bob"));
    fe::MainQueue::advance(clock, 0.5);
    // The switch closed Ann's main window, yet no termination was asked for. Closing Bob's below
    // goes through the user's own action and asks for it once.
    EXPECT_EQ(0, m_seam->terminateCount());

    app.openCloseMainWindow();
    EXPECT_EQ(nullptr, document());
    EXPECT_EQ(1, m_seam->terminateCount());
}

// ----- the first-run wizard

TEST_F(TWApplicationTest, WizardFinishOnAProtectedDatabaseAsksAndCancelEnds)
{
    TWApplication& app = launch();
    ASSERT_NE(nullptr, app.setupWizard());
    // Written after launch(), as a first sync would do it: the application started without any
    // user and has to find Dee when the wizard finishes.
    usersList({{"D4", "Dee"}});
    makeDatabase(userPath("Dee", "D4"), "secret");
    // Plays the part of the sync controller, which is only a recorder here: the notification tells
    // the wizard whose database has arrived.
    fe::NotificationCenter::defaultCenter().post(TLStartupSyncWizardController::kUpdateSyncWizardKey, nullptr,
                                                 {{TLStartupSyncWizardController::kVerginUserNameKey, "Dee"}});
    app.setupWizard()->finish();
    EXPECT_TRUE(defaults().boolForKey("TLShowSyncWizardKey"));
    EXPECT_EQ(nullptr, document());
    ASSERT_TRUE(passwordWindow()->isVisible());
    EXPECT_EQ("Dee", app.enterPasswordController()->selectedUser());
    EXPECT_EQ("Dee;", checkedUsers());
    // No document was open before the password window, so Cancel ends the application as it does
    // at start-up.
    app.enterPasswordController()->cancel();
    EXPECT_EQ(1, m_seam->terminateCount());
}

TEST_F(TWApplicationTest, WizardFinishOpensAnUnprotectedDatabaseWithSetPasswordShown)
{
    TWApplication& app = launch();
    usersList({{"D4", "Dee"}});
    fe::NotificationCenter::defaultCenter().post(TLStartupSyncWizardController::kUpdateSyncWizardKey, nullptr,
                                                 {{TLStartupSyncWizardController::kVerginUserNameKey, "Dee"}});
    // The sync controller hears the completion and asks for Set Password.
    fe::ObserverToken unhide = fe::NotificationCenter::defaultCenter().addObserver(
        TLStartupSyncWizardController::kSyncWizardCompletion, nullptr, [&app](const fe::Notification&) { app.unhideSetPasswordMenuItem(); });
    app.setupWizard()->finish();
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(userPath("Dee", "D4"), openPath());
    // The menu bar belongs to the document's window, so the action can be looked up only after
    // finish() has opened the database.
    QAction* setPassword = document()->mainWindow()->menuBar()->findChild<QAction*>("setOrChangePassword:");
    ASSERT_NE(nullptr, setPassword);
    EXPECT_TRUE(setPassword->isVisible());
    EXPECT_EQ(0, m_seam->terminateCount());
}

// ----- the conduit

class TWApplicationConduitTest : public TWApplicationTest {
protected:
    // The base fixture is set up before the check for a session bus. GoogleTest still calls
    // TearDown() after a skip in SetUp(), so that has to cope with m_bus and m_conduit being null.
    void SetUp() override
    {
        TWApplicationTest::SetUp();
        TW_SKIP_WITHOUT_SESSION_BUS();
        // A connection of its own, so notifications reach the application over the bus from
        // another participant, as the conduit's would.
        m_bus = std::make_unique<QDBusConnection>(TWOtherBusConnection(QStringLiteral("conduit")));
        m_conduit = std::make_unique<TWDistributedNotificationCenter>(*m_bus, QStringLiteral("/com/quenvik/tellomar/conduit"),
                                                                      QStringLiteral("com.quenvik.tellomar.conduit"));
    }
    void TearDown() override
    {
        // The notification center works on the connection, so it goes first. The named connection
        // is closed after the last object using it here is gone.
        m_conduit.reset();
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("conduit"));
        TWApplicationTest::TearDown();
    }
    // Posts as the conduit would, and lets the application hear it.
    void conduit(const char* name, const char* object = "com.quenvik.tellomar.conduit")
    {
        ASSERT_TRUE(m_conduit->post(name, object));
        // A marker the application hears after the notification itself.
        bool heard = false;
        // Messages from one sender arrive in the order they were sent, so once the marker is heard
        // the notification before it has been delivered too. This lets a test check that a
        // notification was ignored, where there is no effect to wait for.
        fe::ObserverToken marker = TLConduitNotification::center().addObserver("marker", "test", [&](const std::string&, const std::string&) { heard = true; });
        ASSERT_TRUE(m_conduit->post("marker", "test"));
        ASSERT_TRUE(TWWaitForBus([&] { return heard; }));
    }

    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<TWDistributedNotificationCenter> m_conduit;
};

TEST_F(TWApplicationConduitTest, StepsAsideWhileTheConduitSyncs)
{
    wizardDone();
    usersList({{"A1", "Ann"}});
    TWApplication& app = launch();
    ASSERT_TRUE(app.isObservingConduit());
    ASSERT_NE(nullptr, document());

    // The right name from a different sender object must have no effect.
    conduit("conduit_starting", "com.quenvik.someone.else");
    EXPECT_NE(nullptr, document());
    EXPECT_FALSE(app.isInSyncMode());

    conduit("conduit_starting");
    EXPECT_TRUE(app.isInSyncMode());
    EXPECT_EQ(nullptr, document());
    // The lock has to be gone while the conduit works, because the conduit needs the database for
    // itself.
    EXPECT_FALSE(fs::exists(userPath("Ann", "A1") + ".lock"));
    EXPECT_TRUE(app.syncWindow()->isVisible());
    // Stepping aside closes the main window, but the application has to live on to reopen the
    // database later.
    EXPECT_EQ(0, m_seam->terminateCount());

    conduit("conduit_stopping");
    EXPECT_FALSE(app.isInSyncMode());
    EXPECT_FALSE(app.syncWindow()->isVisible());
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(userPath("Ann", "A1"), openPath());
}

TEST_F(TWApplicationConduitTest, KeptContextReturnsOnlyToTheFileItOpens)
{
    wizardDone();
    usersList({{"A1", "Ann"}});
    makeDatabase(userPath("Ann", "A1"), "secret");
    fe::ScopedManualClock clock;
    TWApplication& app = launch();
    enterPassword("secret");
    fe::MainQueue::advance(clock, 0.1);
    ASSERT_NE(nullptr, document());
    const TLBlowfishContextPtr context = document()->blowfishContext();
    ASSERT_NE(nullptr, context);

    conduit("conduit_starting");
    // With the document closed, the application keeps the context itself, so that the user need
    // not type the password again after each sync.
    EXPECT_EQ(context, app.contextWhileSyncing());
    conduit("conduit_stopping");
    ASSERT_NE(nullptr, document());
    EXPECT_EQ(context, document()->blowfishContext());
    // Given up once it has been used, so it cannot turn up at a later opening.
    EXPECT_EQ(nullptr, app.contextWhileSyncing());

    // The conduit brings a file with another password: the kept context does not open it.
    conduit("conduit_starting");
    // The same path with a different password. Replacing the file is possible here because the
    // application has closed its document and released the lock.
    fs::remove(userPath("Ann", "A1"));
    makeDatabase(userPath("Ann", "A1"), "other");
    conduit("conduit_stopping");
    EXPECT_EQ(nullptr, document());
    ASSERT_TRUE(passwordWindow()->isVisible());
    // There is no document to return to, so the window behaves as at start-up and not as in a
    // switch of users.
    EXPECT_FALSE(app.enterPasswordController()->isSwitching());
    enterPassword("other");
    fe::MainQueue::advance(clock, 0.1);
    ASSERT_NE(nullptr, document());
    EXPECT_NE(context, document()->blowfishContext());
}

TEST_F(TWApplicationConduitTest, DebugActionsPostAsTheConduitWould)
{
    wizardDone();
    TWApplication& app = launch();
    // Works as a toggle: the first call starts sync mode, the second ends it. The change comes
    // back over the bus, so the test waits for it and does not check right after the call.
    app.enterSyncMode();
    ASSERT_TRUE(TWWaitForBus([&] { return app.isInSyncMode(); }));
    app.enterSyncMode();
    ASSERT_TRUE(TWWaitForBus([&] { return !app.isInSyncMode(); }));
    EXPECT_NE(nullptr, document());
    app.enterSyncMode();
    ASSERT_TRUE(TWWaitForBus([&] { return app.isInSyncMode(); }));
    // The explicit way out, which ends the mode just as a second enterSyncMode() does.
    app.exitSyncMode();
    ASSERT_TRUE(TWWaitForBus([&] { return !app.isInSyncMode(); }));
}

TEST_F(TWApplicationConduitTest, FirstStartDoesNotHearTheConduit)
{
    TWApplication& app = launch();
    // The helper returns only after its marker has been heard, so the checks below do not merely
    // run ahead of the notification.
    conduit("conduit_starting");
    EXPECT_FALSE(app.isInSyncMode());
    EXPECT_FALSE(app.syncWindow()->isVisible());
}

TEST_F(TWApplicationConduitTest, WhetherTheConduitRuns)
{
    TWApplication& app = makeApp(100);
    EXPECT_FALSE(app.conduitIsRunning());
    {
        // Lives only in this scope, so the bus name is free again for the silent service below.
        TWConduitPingService service(TWConduitPingService::Answer::True, "com.quenvik.conduit_messaging", "/",
                                     "com.quenvik.TLConduitMessaging");
        ASSERT_TRUE(service.isRegistered());
        EXPECT_TRUE(app.conduitIsRunning());
    }
    // The name is registered but no reply comes. Only an answer counts as running, so after the
    // 100 milliseconds the result is false.
    TWConduitPingService silent(TWConduitPingService::Answer::Silent, "com.quenvik.conduit_messaging", "/",
                                "com.quenvik.TLConduitMessaging");
    ASSERT_TRUE(silent.isRegistered());
    EXPECT_FALSE(app.conduitIsRunning());
}

TEST_F(TWApplicationConduitTest, OpeningWaitsForTheLockWhileTheConduitRuns)
{
    wizardDone();
    makeDatabase(standalonePath());
    TWConduitPingService service(TWConduitPingService::Answer::True, "com.quenvik.conduit_messaging", "/",
                                 "com.quenvik.TLConduitMessaging");
    ASSERT_TRUE(service.isRegistered());
    // The conduit's lock, held by this process's own descriptor: a live holder.
    auto conduitLock = std::make_unique<FeLockFile>(standalonePath() + ".lock");
    ASSERT_TRUE(conduitLock->lockHeld());
    // Set before launch(), which does not return until the lock is free. The hook releases it
    // during the third wait, so the next attempt succeeds after exactly three waits of 2 seconds.
    m_onSleep = [&] {
        EXPECT_TRUE(m_app->syncWindow()->isVisible());
        if (m_sleeps.size() == 3) conduitLock.reset();
    };
    TWApplication& app = launch();
    EXPECT_EQ((std::vector<double>{2.0, 2.0, 2.0}), m_sleeps);
    ASSERT_NE(nullptr, document());
    EXPECT_TRUE(app.lockFile()->lockHeld());
    EXPECT_FALSE(app.syncWindow()->isVisible());
    // While the conduit runs, a held lock is a reason to wait. Without it the same state brings
    // the alert and the end, as in the test of the live lock.
    EXPECT_TRUE(m_seam->alerts().empty());
}

TEST(TWApplicationNoBus, ConduitCountsAsNotRunning)
{
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tellomar-bus"), QStringLiteral("no-bus"));
    // This test has no fixture, so it installs the seam and the defaults itself and removes them
    // at the end.
    TWScriptedInteraction::install();
    fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(fe::UserDefaults::makeMemoryStore()));
    {
        TWApplication::Environment environment;
        environment.makeSyncController = [](TWApplication&) { return std::make_unique<RecordingSyncController>(); };
        environment.conduit = std::make_shared<TLConduitMessagingClient>(none);
        // The application lives in the inner scope, so it is gone before the defaults and the seam
        // are taken away.
        TWApplication app(std::move(environment));
        EXPECT_FALSE(app.conduitIsRunning());
    }
    fe::UserDefaults::setStandard(nullptr);
    TWInteraction::setCurrent(nullptr);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

// ----- other actions

TEST_F(TWApplicationTest, ViewDatabaseStartsATerminalWithoutAShell)
{
    wizardDone();
    // The name holds a quote, semicolon and spaces, which a shell would act on. It becomes part of
    // the database path, so the path must reach the program as one unchanged argument.
    usersList({{"A1", "An'n; rm -rf ~"}});
    TWApplication& app = launch();
    ASSERT_NE(nullptr, document());
    fe::LogCapture log;
    app.viewDatabase();
    EXPECT_EQ(QStringList{QString::fromStdString("x-terminal-emulator -e sqlite3 " + openPath())}, m_started);
    EXPECT_TRUE(log.contains("command: x-terminal-emulator -e sqlite3 "));
}

TEST_F(TWApplicationTest, PreferencesAreBroadcast)
{
    wizardDone();
    TWApplication& app = launch();
    int posted = 0;
    fe::ObserverToken token = fe::NotificationCenter::defaultCenter().addObserver(
        TWDisplayPreferences::kAppPrefsChanged, nullptr, [&](const fe::Notification& n) {
            ++posted;
            EXPECT_EQ(1u, n.userInfo.count("rowColors"));
            EXPECT_EQ(1u, n.userInfo.count("font"));
            EXPECT_EQ(1u, n.userInfo.count("showDecimals"));
        });
    // The observer runs during this call, so the count can be checked right after it without
    // pumping the queue.
    app.updateForPrefs();
    EXPECT_EQ(1, posted);
}

TEST_F(TWApplicationTest, MenuItemsOfTheDelegateNeedADocument)
{
    // Built but not launched, so there is no document and the item is disabled. The same question
    // is answered with yes once launch() has opened the standalone database.
    TWApplication& app = makeApp();
    EXPECT_FALSE(app.validateMenuItem("chooseUser:"));
    wizardDone();
    app.launch();
    EXPECT_TRUE(app.validateMenuItem("chooseUser:"));
    EXPECT_TRUE(app.validateMenuItem("viewDatabase:"));
}

}  // namespace
