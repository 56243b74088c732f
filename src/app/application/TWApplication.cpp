/*
 * Holds the open document and decides when it opens, closes or makes way for the conduit.
 * Start-up, a user switch, a password answer and the conduit's end lead to
 * calculatePathAndOpenDatabase, which turns a user into a path, and on to openDatabase, which
 * takes the lock file, builds the document and its window objects and installs the menus.
 * forgetDocument undoes this and runs before a new open. m_inSyncMode is set when the document is
 * given up to the conduit and cleared at its stop notice; m_enterPasswordController points at the
 * password window in use.
 */
#include "TWApplication.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QUrl>

#include "FeException.h"
#include "FeFolders.h"
#include "FeLockFile.h"
#include "FeLog.h"
#include "FeResources.h"
#include "FeSqlite.h"
#include "FeUserDefaults.h"
#include "TLConduitBridge.h"
#include "TLConduitMessagingClient.h"
#include "TLConduitNames.h"
#include "TLConduitNotification.h"
#include "TLDatabaseLocation.h"
#include "TLDefaults.h"
#include "TLDesktopDocument.h"
#include "TLStartupSyncWizardController.h"
#include "TLiPhoneSyncController.h"
#include "TWDisplayPreferences.h"
#include "TWDistributedNotificationCenter.h"
#include "TWExceptionGuard.h"
#include "TWInteraction.h"
#include "TWSharedPanels.h"
#include "TWStrings.h"

namespace {

TWApplication* gApp = nullptr;

// The chosen state, kept apart from the action's own check mark, which Qt flips on a click before
// the handler runs.
constexpr char kItemOnProperty[] = "twOn";
// The user's name unchanged; the item's title has its '&' doubled and cannot be compared with a
// stored name.
constexpr char kUserProperty[] = "twUser";
constexpr char kSetPasswordAction[] = "setOrChangePassword:";

fe::UserDefaults& defaults() { return fe::UserDefaults::standard(); }

// The text is translated with its placeholder still in it, so a translation may put the path
// wherever its grammar wants it.
QString withPath(const char* english, const std::string& path)
{
    return TWStrings::tr(english).replace(QLatin1String("%@"), QString::fromStdString(path));
}

bool exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as a name that is
    // taken.
    return ::lstat(path.c_str(), &st) == 0;
}

// A name for the old file that nothing holds yet: "<stem>_<version>.<ext>", then "-2", "-3"...
std::string freeResetPath(const std::string& path, int version)
{
    const std::filesystem::path original(path);
    const std::string stem = (original.parent_path() / original.stem()).string();
    std::string extension = original.extension().string();
    // The dot goes because the formats below write their own.
    if (!extension.empty()) extension.erase(0, 1);
    std::string candidate = fe::format("%s_%d.%s", stem.c_str(), version, extension.c_str());
    // With version 3, "/d/house.db" gives "/d/house_3.db"; if that is taken, "/d/house_3-2.db",
    // then "/d/house_3-3.db", until a name is free.
    for (int n = 2; exists(candidate); ++n)
        candidate = fe::format("%s_%d-%d.%s", stem.c_str(), version, n, extension.c_str());
    return candidate;
}

// Asks the file through a read-only connection of its own. A failure is logged and gives 0, so the
// caller cannot tell an unreadable file from one whose stored version is 0.
int storedSchemaVersion(const std::string& path)
{
    try {
        return FeSqlite::openReadOnly(path, 0)->schemaVersion();
    } catch (const std::exception& e) {
        fe::logWarning("the schema version of " + path + " cannot be read: " + e.what());
        return 0;
    }
}

}  // namespace

// Members left empty in the environment are filled with working defaults, so a caller can replace
// just the conduit client, the waiting, the program start, the file opening or the sync
// controller.
TWApplication::TWApplication(Environment environment) : m_environment(std::move(environment))
{
    FE_ASSERT(gApp == nullptr, "only one application delegate");
    gApp = this;
    if (!m_environment.conduit) m_environment.conduit = std::make_shared<TLConduitMessagingClient>();
    // Blocks the calling thread; getLock waits for the conduit with it.
    if (!m_environment.sleep)
        m_environment.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    if (!m_environment.startProgram)
        m_environment.startProgram = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (!m_environment.openFile)
        m_environment.openFile = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    if (!m_environment.makeSyncController)
        m_environment.makeSyncController = [](TWApplication& application) -> std::unique_ptr<TWSyncControllerInterface> {
            return std::make_unique<TLiPhoneSyncController>(&application);
        };
    // Registered before anything reads a default: the preferences controller below stores
    // "showDecimals" when it finds none at all.
    TLDefaults::registerDefaults();
    // The factory receives this object while its constructor still runs: the password windows and
    // the preferences controller do not exist yet.
    m_syncController = m_environment.makeSyncController(*this);

    // The application's own windows and menus: the sync window, the menus, the About window, the
    // preferences sheet and the two password windows.
    const TWInterfaceRegistry& registry = TWInterfaceRegistry::standard();
    // An interface that cannot be instantiated is skipped. What was made is gathered in
    // m_interfaceObjects, so the destructor deletes it in one go.
    for (const char* name : {"MainMenu", "Preferences"})
        if (std::optional<TWInterfaceObjects> objects = registry.instantiate(name, this))
            m_interfaceObjects.objects.insert(m_interfaceObjects.objects.end(), objects->objects.begin(), objects->objects.end());
    for (QObject* object : m_interfaceObjects.objects)
        if (auto* controller = qobject_cast<TWPreferencesController*>(object)) m_preferencesController = controller;
    // The same interface is instantiated twice, once per slot, giving two separate windows. A slot
    // stays null when its window could not be made, which is why the users of these pointers test
    // them.
    for (QPointer<TLEnterPasswordController>* slot : {&m_enterPasswordStandaloneController, &m_enterPasswordPalmUserController}) {
        std::optional<TWInterfaceObjects> objects = registry.instantiate("EnterPassword", this);
        if (!objects) continue;
        m_interfaceObjects.objects.insert(m_interfaceObjects.objects.end(), objects->objects.begin(), objects->objects.end());
        if (auto* window = objects->first<TLEnterPasswordWindow>()) *slot = window->controller();
    }
    m_enterPasswordController = m_enterPasswordPalmUserController;
}

TWApplication::~TWApplication()
{
    // The delayed calls and the observers capture this object, so they are stopped before the
    // members they would reach are taken apart.
    cancelPendingOpen();
    m_syncWindowUpdate.cancel();
    m_conduitStartingObserver.reset();
    m_conduitStoppingObserver.reset();
    forgetDocument();
    // The wizard's interface objects were instantiated with the wizard as their owner, so they go
    // before it.
    m_wizardObjects.deleteAll();
    m_setupWizard.reset();
    m_syncController.reset();
    m_interfaceObjects.deleteAll();
    if (gApp == this) gApp = nullptr;
}

TWApplication* TWApplication::app() { return gApp; }

void TWApplication::terminate()
{
    // Set before the request, because launch still runs awakeFromNib after a failed open in init;
    // the flag keeps that from asking for a password.
    m_terminating = true;
    TWInteraction::current().terminate();
}

void TWApplication::setAboutPanel(QWidget* panel, QLabel* versionNumber)
{
    m_aboutPanel = panel;
    m_versionNumber = versionNumber;
}

// ----- start-up

void TWApplication::launch()
{
    // Whatever fails at start-up leaves nothing to work with: shown, then the end.
    if (!TWExceptionGuard::run([this] {
            // The order counts: awakeFromNib asks for a password only when init has left no
            // document open.
            init();
            awakeFromNib();
        }))
        terminate();
}

void TWApplication::init()
{
    TLDefaults::registerDefaults();
    // The server runs whether or not the wizard is done: the first launch waits for a handheld.
    TWExceptionGuard::run([this] {
        // Guarded on its own, so a server that fails to start does not reach the guard in launch,
        // which would end the application.
        if (m_syncController) m_syncController->startServer();
    });
    // A true value takes the ordinary start; false, or no value, brings up the wizard.
    if (defaults().boolForKey(kTLShowSyncWizardKey)) {
        (void)loadBridge();
        const std::string user = databaseName();
        // A user with a password is passed over here. No document exists then, and awakeFromNib
        // sees that and shows the password window.
        if (opensWithoutPassword(user)) calculatePathAndOpenDatabase(user);
        observeConduit();
    } else {
        m_setupWizard = std::make_unique<TLStartupSyncWizardController>(this);
        if (std::optional<TWInterfaceObjects> objects = TWInterfaceRegistry::standard().instantiate("SyncWizard", m_setupWizard.get()))
            m_wizardObjects = std::move(*objects);
        m_setupWizard->showSyncSetupWizard();
    }
}

void TWApplication::awakeFromNib()
{
    gApp = this;
    if (defaults().boolForKey(kTLShowSyncWizardKey)) {
        m_enterPasswordController = m_enterPasswordPalmUserController;
        updateForPrefs();
        // Comes after init, where databaseName has stored a first user if none was set, so the
        // check mark has a user to fall on.
        setupUserMenu();
        // A start that already failed (and ends) asks for nothing.
        if (!m_document && !m_terminating) showOpenWithPasswordWindow(false, databaseName());
    } else {
        // Remembered in a flag because there may be no main window yet; installMenus applies it
        // once one exists.
        m_setPasswordHidden = true;
        applySetPasswordMenuItem();
    }
}

void TWApplication::observeConduit()
{
    TWDistributedNotificationCenter& center = TLConduitNotification::center();
    // The tokens are kept in members so the destructor can drop them; a second call replaces the
    // earlier ones.
    m_conduitStartingObserver =
        center.addObserver(kConduitStarting, kConduitIdentifier, [this](const std::string&, const std::string&) { conduitStarting(); });
    m_conduitStoppingObserver =
        center.addObserver(kConduitStopping, kConduitIdentifier, [this](const std::string&, const std::string&) { conduitStopping(); });
}

// ----- where the databases are

std::vector<std::string> TWApplication::iPhoneUsers() const { return TLDatabaseLocation::iPhoneUsers(); }

std::vector<std::string> TWApplication::palmUsers() { return TLDatabaseLocation::palmUsers(); }

// Keeps no list here: palmUsers asks TLDatabaseLocation on each call, so announcing the change is
// enough.
void TWApplication::setPalmUsers() { emit palmUsersChanged(); }

std::string TWApplication::pathToDatabase(const std::string& name) const { return TLDatabaseLocation::pathToDatabase(name); }

std::string TWApplication::getIphoneDBName(const std::string& user) const { return TLDatabaseLocation::getIphoneDBName(user); }

std::string TWApplication::databaseName()
{
    // A stored name is returned as it is, without a look at whether the list of users still has
    // it.
    if (std::optional<std::string> current = defaults().stringForKey(kCurrentiPhoneUserKey)) return *current;
    std::vector<std::string> users = iPhoneUsers();
    // Nobody has synchronised yet (or the list is gone): the shared database, nothing stored.
    if (users.empty()) return kStandaloneUserName;
    // The choice is stored, so later calls and the check mark in the user menu agree on the same
    // user.
    defaults().setString(kCurrentiPhoneUserKey, users.front());
    return users.front();
}

// ----- opening

void TWApplication::calculatePathAndOpenDatabase(const std::string& user)
{
    std::string path;
    try {
        const std::string name = getIphoneDBName(user);
        path = pathToDatabase(name);
        // A device user's folder that went missing is made again, private like the base folder.
        if (name.find('/') != std::string::npos) {
            // A name such as "ann/house.db" lies in a folder of its own, which must exist before
            // the lock file and the database can be created in it.
            std::string error;
            const std::string folder = std::filesystem::path(path).parent_path().string();
            // Thrown rather than handled here, so a folder that cannot be made is reported by the
            // same handler as a path that cannot be worked out.
            if (!fe::makePrivateFolder(folder, &error))
                throw fe::Exception(TLDatabaseLocation::kDestinationInvalidException, error);
        }
    } catch (...) {
        TWExceptionGuard::report(std::current_exception());
        terminate();
        return;
    }
    // Outside the try, since openDatabase shows its own alerts and ends the application itself
    // where needed.
    openDatabase(path);
}

void TWApplication::openDatabase(const std::string& path)
{
    // A delayed user switch still waiting would otherwise fire later and replace the document
    // opened here.
    cancelPendingOpen();
    forgetDocument();
    if (!getLock(TLLockFileForPath(path))) {
        // getLock has already told the user why when it returns false.
        terminate();
        return;
    }
    int version = 0;
    bool failed = false;
    // The window set-up is inside the try as well: an exception from the menus or the prompt for
    // due transactions counts as a failed open, and the half-opened document is closed again
    // below.
    try {
        m_document = std::make_unique<TLDesktopDocument>(path);
        if (m_document->canMigrate()) {
            // Without window objects the member stays empty, a case forgetDocument allows for.
            m_documentObjects = loadDocumentNibFile();
            installMenus();
            m_document->bringMainWindowToFront();
            m_document->promptIfScheduledTransactionsAreDue();
            return;
        }
        // The version and the error are read now because forgetDocument below destroys the
        // document that holds them.
        version = m_document->schemaVersion();
        // A migration error is a failure and ends in the fatal alert; a refusal without one means
        // an incompatible file, for which the user may choose a reset.
        failed = m_document->migrationError().has_value();
        // A refused file leaves the document without its connection: the version is the file's.
        if (!failed && version == 0) version = storedSchemaVersion(path);
    } catch (const std::exception& e) {
        fe::logError("opening " + path + " failed: " + e.what());
        failed = true;
    } catch (...) {
        fe::logError("opening " + path + " failed");
        failed = true;
    }
    // The file must be closed and its lock given up before the alerts, since a reset renames the
    // file and calls openDatabase again for the same path.
    forgetDocument();
    if (failed) {
        fatalOpenFailure(path);
        return;
    }
    // False means the user chose to quit. True covers a reset, whose new database has been dealt
    // with by then, and a failed rename, which has already ended the application.
    if (!handleIncompatibleDatabase(path, version)) terminate();
}

void TWApplication::fatalOpenFailure(const std::string& path)
{
    TWAlert alert;
    alert.style = TWAlert::Style::Critical;
    alert.messageText = withPath("A fatal error occured while trying to open the database at '%@'.", path);
    alert.informativeText = TWStrings::tr("Tellomar must quit now.");
    alert.buttons = {TWStrings::tr("Quit")};
    // The alert is modal, so the end waits for the user; with one button there is no answer to
    // look at.
    TWInteraction::current().runModalAlert(alert);
    terminate();
}

bool TWApplication::handleIncompatibleDatabase(const std::string& path, int version)
{
    TWAlert alert;
    alert.messageText = TWStrings::tr("The existing Tellomar database is in an incompatible format.");
    alert.informativeText = TWStrings::tr(
        "Press \"Quit\" to leave the database unchanged or \"Reset\" to rename the exising database and start fresh.");
    alert.buttons = {TWStrings::tr("Quit"), TWStrings::tr("Reset")};
    // The result is the index in the list above: 0 is "Quit", 1 is "Reset".
    if (TWInteraction::current().runModalAlert(alert) == 0) return false;
    const std::string kept = freeResetPath(path, version);
    // Same folder, so a rename; never over an existing file (freeResetPath found none).
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        fe::logError("could not move " + path + " to " + kept);
        fatalOpenFailure(path);
        // True although nothing was reset: fatalOpenFailure has already asked for the end, and
        // false would make the caller ask again.
        return true;
    }
    fe::logInfo("kept the incompatible database as " + kept);
    // The path is free now, so this opens it with no old file in the way. openDatabase comes back
    // here if the new file is refused too.
    openDatabase(path);
    return true;
}

bool TWApplication::getLock(const std::string& lockPath)
{
    // Released first: in a plain assignment the new object would be built while the old one still
    // held its lock, and for the same path it would find the lock taken by this very application.
    m_lockFile.reset();
    m_lockFile = std::make_unique<FeLockFile>(lockPath);
    if (m_lockFile->lockHeld()) return true;
    if (conduitIsRunning()) {
        // The conduit works on the file: wait for it, the sync window up and drawn, since the
        // wait blocks everything else.
        if (m_syncWindow) {
            m_syncWindow->show();
            m_syncWindow->raise();
            m_syncWindow->activateWindow();
            m_syncWindow->repaint();
        }
        // Each round clears an entry whose holder is gone, tries the lock and sleeps for
        // kLockRetryInterval. Only getting the lock ends the loop, and no events are handled
        // meanwhile.
        for (;;) {
            // Only an entry whose holder is gone is broken; the conduit's own lock stays.
            m_lockFile->breakLock();
            if (m_lockFile->tryLock()) break;
            m_environment.sleep(kLockRetryInterval);
        }
        // In sync mode handleSyncMode has put the window up and conduitStopping takes it down, so
        // it is left alone then.
        if (m_syncWindow && !m_inSyncMode) m_syncWindow->hide();
        return true;
    }
    // A lock left behind by a process that died is taken over; a live holder's never is.
    m_lockFile->breakLock();
    if (m_lockFile->tryLock()) return true;
    // No lock object is left behind after a refusal, so m_lockFile is set only while the lock is
    // held for a document.
    m_lockFile.reset();
    TWAlert alert;
    // Cutting the five characters of ".lock" gives the database's own path: "/d/house.db.lock" is
    // shown as "/d/house.db".
    alert.messageText = withPath("The database at '%@' is already open in another program.",
                                 lockPath.substr(0, lockPath.size() - std::string(".lock").size()));
    alert.buttons = {TWStrings::tr("Quit")};
    TWInteraction::current().runModalAlert(alert);
    return false;
}

// May be called at any time and more than once; each step copes with a member that is already
// empty.
void TWApplication::forgetDocument()
{
    if (m_document) m_document->closeWindows();
    // The window objects let go of their records before the document closes the database, and
    // the lock goes last.
    if (m_documentObjects) {
        m_documentObjects->deleteAll();
        m_documentObjects.reset();
    }
    m_document.reset();
    m_lockFile.reset();
}

std::optional<TWInterfaceObjects> TWApplication::loadDocumentNibFile()
{
    std::optional<TWInterfaceObjects> objects;
    // An exception and an empty result are treated alike: a warning on stderr and no objects,
    // while the document itself stays.
    if (!TWExceptionGuard::run([&] { objects = TWInterfaceRegistry::standard().instantiate("TLDesktopDocument", m_document.get()); }) ||
        !objects) {
        std::fputs("Warning! Could not load nib file.\n", stderr);
        return std::nullopt;
    }
    return objects;
}

void TWApplication::cancelPendingOpen() { m_pendingOpen.cancel(); }

bool TWApplication::opensWithoutPassword(const std::string& user) const
{
    // A check value that cannot be read is not NoPassword, so such a database leads to the
    // password window instead of opening at once.
    return passwordCrib(user).state == TLDatabasePassword::StoredCrib::State::NoPassword;
}

// ----- menus

void TWApplication::installMenus()
{
    // Runs for each document opened, because the menu bar belongs to that document's main window
    // while the menus added to it belong to the application.
    QMainWindow* window = m_document ? m_document->mainWindow() : nullptr;
    if (!window) return;
    QMenuBar* bar = window->menuBar();
    QList<QAction*> existing = bar->actions();
    // The application menu goes in front of the first entry; with an empty bar the null argument
    // makes Qt append it.
    if (m_applicationMenu) bar->insertMenu(existing.isEmpty() ? nullptr : existing.first(), m_applicationMenu);
    if (m_userMenu) bar->addMenu(m_userMenu);
    if (m_debugMenu) bar->addMenu(m_debugMenu);
    if (m_preferencesController) m_preferencesController->setMainWindow(window);
    // The new window's item does not know the flag yet, so the hidden state is applied again.
    applySetPasswordMenuItem();
}

void TWApplication::applySetPasswordMenuItem()
{
    QMainWindow* window = m_document ? m_document->mainWindow() : nullptr;
    if (!window) return;
    // Found by its object name, which is the action's name, not by its title, which may be
    // translated.
    QAction* item = window->menuBar()->findChild<QAction*>(QString::fromLatin1(kSetPasswordAction));
    if (!item) return;
    item->setVisible(!m_setPasswordHidden);
    // The separator above the item goes with it.
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
        const QList<QAction*> actions = menu->actions();
        const qsizetype index = actions.indexOf(item);
        // The index is -1 in a menu without the item and 0 when nothing stands above it; both are
        // passed over. With a separator at 1 and the item at 2, the separator at 1 follows the
        // item.
        if (index > 0 && actions[index - 1]->isSeparator()) actions[index - 1]->setVisible(!m_setPasswordHidden);
    }
}

void TWApplication::unhideSetPasswordMenuItem()
{
    // The flag is set even when no main window exists; installMenus then shows the item in the
    // next one.
    m_setPasswordHidden = false;
    applySetPasswordMenuItem();
}

// Changes the property and the check mark together. itemIsOn reads the property alone, so code
// that only calls setChecked does not change which user counts as chosen.
void TWApplication::setItemOn(QAction* item, bool on)
{
    item->setProperty(kItemOnProperty, on);
    item->setChecked(on);
}

bool TWApplication::itemIsOn(const QAction* item) { return item->property(kItemOnProperty).toBool(); }

void TWApplication::setupUserMenu()
{
    if (!m_userMenu) return;
    // With no stored user this is empty, and no named user gets the check mark.
    const std::string current = defaults().stringForKey(kCurrentiPhoneUserKey).value_or(std::string());
    const QList<QAction*> items = m_userMenu->actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        m_userMenu->removeAction(items[i]);
        // removeAction only takes the action out of the menu and does not delete it.
        delete items[i];
    }
    for (const std::string& user : iPhoneUsers()) {
        // '&' would mark a shortcut letter in a menu title.
        QAction* item = m_userMenu->addAction(QString::fromStdString(user).replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setProperty(kUserProperty, QString::fromStdString(user));
        item->setProperty("twAction", QByteArray("chooseUser:"));
        item->setCheckable(true);
        setItemOn(item, user == current);
        // The menu can be rebuilt between the click and the posted call, which deletes its items;
        // the guarded pointer then turns null.
        QPointer<QAction> guarded(item);
        connect(item, &QAction::triggered, this, [this, guarded] {
            // The click has toggled the check mark; it shows the state until the choice is made.
            if (!guarded) return;
            guarded->setChecked(itemIsOn(guarded));
            // Posted so that the choice is handled after the click's signal has returned:
            // chooseUser may close the window whose menu bar shows this menu.
            TWExceptionGuard::post([this, guarded] {
                if (guarded) chooseUser(guarded);
            });
        });
    }
}

void TWApplication::updateUserMenu(const std::string& user)
{
    if (!m_userMenu) return;
    for (QAction* item : m_userMenu->actions()) setItemOn(item, item->property(kUserProperty).toString().toStdString() == user);
}

void TWApplication::chooseUser(QAction* item)
{
    // Choosing the user who is already current does nothing, so the open document is not closed
    // and opened again.
    if (!item || itemIsOn(item)) return;
    const std::string user = item->property(kUserProperty).toString().toStdString();
    if (opensWithoutPassword(user)) {
        if (QMenu* menu = qobject_cast<QMenu*>(item->parent()))
            for (QAction* other : menu->actions()) setItemOn(other, false);
        // The old document is closed at once, and only the opening of the new one waits for
        // kUserSwitchDelay.
        forgetDocument();
        cancelPendingOpen();
        // The name is captured by value, since the item may be gone when the delay is over.
        m_pendingOpen = TWExceptionGuard::postAfter(kUserSwitchDelay, [this, user] { calculatePathAndOpenDatabase(user); });
        // Stored before the delayed open runs, so databaseName already gives the new user in the
        // meantime.
        defaults().setString(kCurrentiPhoneUserKey, user);
        setItemOn(item, true);
        return;
    }
    // Nothing has changed up to here: the old document stays open and the check marks stand, so a
    // cancelled password window leaves everything as it was.
    showOpenWithPasswordWindow(true, user);
}

void TWApplication::reOpenDocumentFor(const std::string& user, bool shouldAskForPass)
{
    setupUserMenu();
    // setupUserMenu marks the stored user; this moves the mark to the given one, who need not be
    // stored.
    updateUserMenu(user);
    setPalmUsers();
    // Without this flag the database is opened directly, even when it has a password.
    if (shouldAskForPass) {
        m_enterPasswordController = m_enterPasswordPalmUserController;
        if (!opensWithoutPassword(user)) {
            showOpenWithPasswordWindow(true, user);
            return;
        }
    }
    calculatePathAndOpenDatabase(user);
}

// ----- the password window

void TWApplication::showOpenWithPasswordWindow(bool switching, const std::string& user)
{
    // Kept for finishOpeningWithPassword, which falls back on it when the window names no user.
    m_passwordUser = user;
    if (m_enterPasswordController) m_enterPasswordController->askForPassword(switching, user);
}

void TWApplication::finishOpeningWithPassword(const std::optional<std::string>& password)
{
    // While the conduit synchronises nothing opens; its end asks again.
    if (m_inSyncMode) return;
    TLEnterPasswordController* window = m_enterPasswordController;
    if (window && window->didEnterPassword() && password) {
        // The popup lists the users of the list; a user who is not in it (the shared database)
        // leaves it empty, and the user the window was asked for stands.
        std::string user = window->selectedUser();
        if (user.empty()) user = m_passwordUser;
        defaults().setString(kCurrentiPhoneUserKey, user);
        updateUserMenu(user);
        // Replaces whatever was open. On failure m_document is null, so the password below is
        // tried only on a document that did open.
        calculatePathAndOpenDatabase(user);
        // Passing true lets the new document take up the password's context, which checkPassword
        // then hands on to the sync controller.
        if (m_document) checkPassword(*password, true);
        return;
    }
    // Cancelled. At start-up, or with nothing open after a synchronisation, nothing would be
    // left on screen: the end. Otherwise the open database stays.
    if (!window || !window->isSwitching() || !m_document) terminate();
}

TLDatabasePassword::StoredCrib TWApplication::passwordCrib(const std::string& user) const
{
    // Works from the path alone, so the user's database need not be the open one.
    return TLDatabasePassword::passwordCrib(pathToDatabase(getIphoneDBName(user)));
}

bool TWApplication::checkPasswordAgainstCrib(const std::string& password, const std::optional<fe::Data>& crib)
{
    return TLDatabasePassword::checkPasswordAgainstCrib(password, crib);
}

// Tests the password against the user's file on disk, with no document involved; the overload
// taking updateContext works on the open document.
bool TWApplication::checkPassword(const std::string& user, const std::string& password)
{
    TLDatabasePassword::StoredCrib crib = passwordCrib(user);
    // A check value that cannot be read matches no password: the file may well have one.
    if (crib.state == TLDatabasePassword::StoredCrib::State::Unreadable) {
        fe::logWarning("the password of " + user + "'s database cannot be checked: " + crib.reason);
        return false;
    }
    return checkPasswordAgainstCrib(password, crib.crib);
}

bool TWApplication::hasPassword() { return m_document && m_document->hasPassword(); }

bool TWApplication::checkPassword(const std::string& password, bool updateContext)
{
    if (!m_document) return false;
    if (!m_document->checkPassword(password, updateContext)) return false;
    if (m_syncController) {
        if (updateContext) {
            // The document has just renewed its context, so the sync controller is given the same
            // one.
            m_syncController->setBlowfishContext(m_document->blowfishContext());
        } else if (std::optional<TLBlowfishContextPtr> verified = TLDatabasePassword::checkPassword(password)) {
            // The document's context was left alone, so one is derived for the sync controller
            // only; if none comes back, the controller keeps what it had.
            m_syncController->setBlowfishContext(*verified);
        }
    }
    return true;
}

void TWApplication::setPassword(const std::string& password)
{
    if (!m_document) return;
    m_document->setPassword(password);
    // Read after the change, so the sync controller works with the new password's context and not
    // the old one.
    if (m_syncController) m_syncController->setBlowfishContext(m_document->blowfishContext());
}

// ----- the conduit

void TWApplication::conduitStarting()
{
    // A second start while already stepped aside keeps the context kept at the first.
    if (!m_inSyncMode) m_contextWhileSyncing = m_document ? m_document->blowfishContext() : nullptr;
    // Must follow the line above: handleSyncMode destroys the document the context is taken from.
    handleSyncMode();
}

void TWApplication::handleSyncMode()
{
    // A delayed user switch would otherwise open a database while the conduit is at work.
    cancelPendingOpen();
    // A password window put away without its answer: the conduit's end asks again when needed.
    for (TLEnterPasswordController* window : {m_enterPasswordStandaloneController.data(), m_enterPasswordPalmUserController.data()})
        if (window && window->panel()) window->panel()->hide();
    // Closes the database and gives up its lock file, so the conduit can have both.
    forgetDocument();
    m_inSyncMode = true;
    if (!m_syncWindow) return;
    m_syncWindow->show();
    m_syncWindow->raise();
    m_syncWindow->activateWindow();
    QPointer<QWidget> window(m_syncWindow);
    // At most one delayed redraw is waiting, even when starts follow each other closely.
    m_syncWindowUpdate.cancel();
    m_syncWindowUpdate = TWExceptionGuard::postAfter(kSyncWindowUpdateDelay, [window] {
        if (window) window->update();
    });
}

void TWApplication::conduitStopping()
{
    // A stop notice without an earlier start is ignored, so it does not reopen a document that was
    // never put away.
    if (!m_inSyncMode) return;
    if (m_syncWindow) m_syncWindow->hide();
    // Cleared before anything is opened: finishOpeningWithPassword returns at once while it is
    // set, and the answer to the window shown below would be lost.
    m_inSyncMode = false;
    // Nothing writes "currentUser"; the user whose database was open then is the current one.
    std::optional<std::string> current = defaults().stringForKey(kCurrentUserKey);
    const std::string user = current ? *current : databaseName();
    // Moved to a local, so the member keeps no context once the synchronisation is over.
    TLBlowfishContextPtr context = std::move(m_contextWhileSyncing);
    m_contextWhileSyncing.reset();
    // The conduit may have replaced the file: the kept context is given back only if it still
    // opens it.
    TLDatabasePassword::StoredCrib crib = passwordCrib(user);
    // A check value that cannot be read counts as no match, so the user is asked instead of the
    // file being opened with a context that may not fit.
    const bool matches = crib.state != TLDatabasePassword::StoredCrib::State::Unreadable &&
                         TLDatabasePassword::contextMatchesCrib(context, crib.crib);
    if (!matches) {
        m_enterPasswordController = m_enterPasswordPalmUserController;
        // False because this is no user switch: cancelling this window ends the application.
        showOpenWithPasswordWindow(false, user);
        return;
    }
    calculatePathAndOpenDatabase(user);
    // Given back after the open, since openDatabase builds a new document object; that is null
    // when the open failed.
    if (m_document) m_document->setBlowfishContext(context);
}

bool TWApplication::conduitIsRunning() const { return m_environment.conduit && m_environment.conduit->conduitIsRunning(); }

void TWApplication::enterSyncMode()
{
    // Switches to the other state by sending a notice only. m_inSyncMode itself changes when the
    // observers receive it, in conduitStarting or conduitStopping.
    TLConduitNotification::notify(m_inSyncMode ? kConduitStopping : kConduitStarting);
}

void TWApplication::exitSyncMode() { TLConduitNotification::notifyConduitStopping(); }

// ----- preferences

void TWApplication::updateForPrefs()
{
    // Without a document only the notice goes out, so other listeners still learn of the change.
    if (m_document) m_document->balancesChanged();
    TWDisplayPreferences::postPrefsChanged();
}

void TWApplication::changeFont(QFontDialog* sender)
{
    if (m_preferencesController) m_preferencesController->changeFont(sender);
}

// ----- the application's end

bool TWApplication::applicationShouldTerminate()
{
    // The sync controller goes before the document is closed. checkPassword and setPassword test
    // for null, so they still work afterwards.
    m_syncController.reset();
    return true;
}

void TWApplication::applicationWillTerminate()
{
    // Cancelled first, so no delayed open can bring a document back after the last one is closed.
    cancelPendingOpen();
    forgetDocument();
}

// The action's name plays no part: an open document enables everything, and without one everything
// is disabled.
bool TWApplication::validateMenuItem(const std::string& action) const { return m_document != nullptr; }

const std::vector<std::string>& TWApplication::forwardedActions()
{
    // Names are compared in full, colon included. The last two have none and are sent by
    // forwardAction to methods of their own.
    static const std::vector<std::string> sActions = {
        "showPayees:",       "showCategories:",  "showClasses:",          "showCurrencies:",
        "showTransactionTypes:", "showScheduledTransactions:", "purgeTransactions:", "showUpcomingTransactions:",
        "editColumnsToShow:", "exportQif:",      "exportCsv:",            "importCsv:",
        "importQif:",        "importOfx:",       "updateColumnsDialog",   "updateColumnsFromDialog",
    };
    return sActions;
}

bool TWApplication::forwardAction(const std::string& action, QObject* sender)
{
    const std::vector<std::string>& actions = forwardedActions();
    // An unknown name is a programming error and not a case to handle; a missing document is
    // ordinary and gives false.
    FE_ASSERT(std::find(actions.begin(), actions.end(), action) != actions.end(), "not a forwarded action: %s", action.c_str());
    if (!m_document) return false;
    if (action == "updateColumnsDialog") {
        m_document->updateColumnsDialog();
        return true;
    }
    if (action == "updateColumnsFromDialog") {
        m_document->updateColumnsFromDialog();
        return true;
    }
    return m_document->performAction(action, sender);
}

// ----- other actions

void TWApplication::showColor()
{
    // The panel is shared and may already be open behind another window, so it is raised and
    // activated as well as shown.
    QColorDialog* panel = TWSharedPanels::colorPanel();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void TWApplication::showFonts()
{
    QFontDialog* panel = TWSharedPanels::fontPanel();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void TWApplication::showHelp()
{
    const std::string guide = fe::resourcePath("Tellomar-iPhone-UserGuide.pdf");
    // A missing guide and one that no program will open end in the same alert.
    if (exists(guide) && m_environment.openFile(QString::fromStdString(guide))) return;
    TWInteraction::current().runModalAlert({TWStrings::tr("The user guide could not be opened."), {}, {TWStrings::tr("OK")}});
}

void TWApplication::about()
{
    TWAlert alert;
    alert.style = TWAlert::Style::Informational;
    alert.messageText = QStringLiteral("Tellomar");
    alert.buttons = {TWStrings::tr("OK")};
    TWInteraction::current().runModalAlert(alert);
}

void TWApplication::aboutTellomar()
{
    if (m_versionNumber) {
        QString format = m_versionNumber->text();
        // The label's own text is the pattern: "Version %1" becomes "Version 2.0" for version 2.0.
        // On the next call the placeholder is gone and the text stays.
        if (format.contains(QLatin1String("%1"))) m_versionNumber->setText(format.arg(QCoreApplication::applicationVersion()));
    }
    if (!m_aboutPanel) return;
    m_aboutPanel->show();
    m_aboutPanel->raise();
    m_aboutPanel->activateWindow();
}

void TWApplication::notYetImplemented()
{
    TWInteraction::current().runModalAlert({TWStrings::tr("This feature not yet implemented"), {}, {TWStrings::tr("OK")}});
}

// One action for two directions: with a document open it closes it and ends the application,
// without one it opens the current user's database.
void TWApplication::openCloseMainWindow()
{
    if (m_document) {
        // With the main window gone nothing is left on screen: the normal end.
        forgetDocument();
        terminate();
        return;
    }
    const std::string user = databaseName();
    if (opensWithoutPassword(user)) {
        calculatePathAndOpenDatabase(user);
        return;
    }
    m_enterPasswordController = m_enterPasswordPalmUserController;
    // Cancelling still ends the application, although this asks as a switch, because no document
    // is open to go back to.
    showOpenWithPasswordWindow(true, user);
}

void TWApplication::viewDatabase()
{
    if (!m_document) return;
    // An argument list, no shell: no character of the path can change the command.
    const QString program = QStringLiteral("x-terminal-emulator");
    // "-e" makes the terminal run what follows it, here sqlite3 with the database's path as a
    // single argument.
    const QStringList arguments = {QStringLiteral("-e"), QStringLiteral("sqlite3"), QString::fromStdString(m_document->path())};
    // The joined line is for the log only; the program gets the arguments as a list.
    fe::logInfo("command: " + (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).toStdString());
    if (!m_environment.startProgram(program, arguments))
        TWInteraction::current().runModalAlert({TWStrings::tr("The terminal could not be started."), {}, {TWStrings::tr("OK")}});
}
