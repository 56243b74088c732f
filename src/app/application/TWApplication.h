#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "FeMainQueue.h"
#include "FeObserverToken.h"
#include "TLBlowfishContext.h"
#include "TLDatabasePassword.h"
#include "TLEnterPasswordController.h"
#include "TWInterfaceRegistry.h"
#include "TWPasswordApplication.h"
#include "TWPreferencesController.h"
#include "TWSyncApplication.h"
#include "TWSyncControllerInterface.h"

class FeLockFile;
class QFontDialog;
class TLConduitMessagingClient;
class TLDesktopDocument;
class TLStartupSyncWizardController;

// The application delegate: the one object that lives as long as the process and that every part
// reaches through app(). It registers the defaults, starts the Wi-Fi sync server, shows the
// first-run wizard until a handheld has synchronised once, works out whose database to open,
// takes its lock, asks for its password, creates and replaces the open TLDesktopDocument, keeps
// the users menu, steps aside while the handheld conduit synchronises, broadcasts the display
// preferences and forwards menu actions to the document.
//
// Where the databases live is TLDatabaseLocation's; the password checks are TLDatabasePassword's
// and the document's. Deliberate choices where a plainer design would lose data or leave the
// user stuck:
// - a lock that a live process holds is never broken: an alert, no open, the normal shutdown; a
//   lock left by a dead process is taken silently;
// - a check value that cannot be read counts as a password (the password window, never a direct
//   open), and a password cannot be checked against it;
// - at the conduit's end the kept context goes to the reopened document only when it reproduces
//   that file's check value (or neither has one); otherwise the password window as at start-up;
// - Cancel in the password window when no document is open ends the application, switching or
//   not, since nothing would be left on screen;
// - an empty users list with no current user opens "Standalone"; a device folder that is missing
//   is made (0700), like the base folder;
// - Reset picks a free name when "<name>_<version>.<ext>" exists, and a move that fails is a fatal
//   alert; any exception while opening is a fatal alert, with document and lock let go.
//
// The application ends only through TWInteraction::terminate (closing the main window, Quit,
// openCloseMainWindow with a document, the fatal alerts, Cancel at start-up); the windows closed
// on a user switch or a conduit run never end it. Owns the document, its lock and its window
// objects, the wizard, the sync controller and its own interface objects. Main thread only.
class TWApplication : public QObject,
                      public TWPasswordApplication,
                      public TWSyncApplication,
                      public TWApplicationPrefs {
    Q_OBJECT

public:
    static constexpr const char* kCurrentiPhoneUserKey = "CurrentIPhoneUser";
    static constexpr const char* kCurrentUserKey = "currentUser";
    static constexpr const char* kStandaloneUserName = "Standalone";
    static constexpr const char* kTLShowSyncWizardKey = "TLShowSyncWizardKey";
    static constexpr const char* kAppPrefsChanged = "appPrefsChanged";
    static constexpr double kUserSwitchDelay = 0.5;
    static constexpr double kSyncWindowUpdateDelay = 0.5;
    static constexpr double kLockRetryInterval = 2.0;

    // What the application reaches through seams; tests replace them. Empty members take the
    // real ones.
    struct Environment {
        // The sync controller, made with the application (default: TLiPhoneSyncController on the
        // server settings of the user defaults).
        std::function<std::unique_ptr<TWSyncControllerInterface>(TWApplication& application)> makeSyncController;
        // Who answers whether the conduit runs (default: the session bus, 10 s).
        std::shared_ptr<TLConduitMessagingClient> conduit;
        // getLock's wait between two tries; it blocks and must not run the event loop, where a
        // conduit notification would reopen a database in the middle of opening one.
        std::function<void(double seconds)> sleep;
        // Starts a program detached with its arguments (no shell); answers whether it started.
        std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
        // Opens a file with the system's default application; answers whether it did.
        std::function<bool(const QString& path)> openFile;
    };

    explicit TWApplication(Environment environment = {});
    ~TWApplication() override;
    TWApplication(const TWApplication&) = delete;
    TWApplication& operator=(const TWApplication&) = delete;

    // The delegate, or nullptr when there is none.
    static TWApplication* app();
    TLDesktopDocument* docController() const override { return m_document.get(); }

    // Start-up: init, then awakeFromNib (the interface objects exist from the constructor on).
    void launch();
    void init();
    void awakeFromNib();

    // The users list.
    std::vector<std::string> iPhoneUsers() const;
    std::vector<std::string> palmUsers() override;
    // Tells observers of "palmUsers" (the password window's popup) that the list changed.
    void setPalmUsers();

    // Where a database lives; pathToDatabase makes the base folder. Both may raise fe::Exception
    // "NSDestinationInvalidException" when a file stands where a folder must be.
    std::string pathToDatabase(const std::string& name) const;
    std::string getIphoneDBName(const std::string& user) const;
    // The current user: "CurrentIPhoneUser", else the first listed user (written back), else
    // "Standalone".
    std::string databaseName();

    // Opening.
    void calculatePathAndOpenDatabase(const std::string& user);
    void openDatabase(const std::string& path);
    // Answers whether the lock is held afterwards; false after the alert for a live holder.
    bool getLock(const std::string& lockPath);
    void forgetDocument() override;
    std::optional<TWInterfaceObjects> loadDocumentNibFile();
    bool handleIncompatibleDatabase(const std::string& path, int version);

    // TWSyncApplication.
    void reOpenDocumentFor(const std::string& user, bool shouldAskForPass) override;
    void unhideSetPasswordMenuItem() override;
    bool isSetPasswordMenuItemHidden() const { return m_setPasswordHidden; }

    // Users and the password window.
    void setupUserMenu();
    void updateUserMenu(const std::string& user);
    void chooseUser(QAction* item);
    void showOpenWithPasswordWindow(bool switching, const std::string& user);
    void finishOpeningWithPassword(const std::optional<std::string>& password) override;

    // Passwords (TWPasswordApplication).
    TLDatabasePassword::StoredCrib passwordCrib(const std::string& user) const;
    static bool checkPasswordAgainstCrib(const std::string& password, const std::optional<fe::Data>& crib);
    bool checkPassword(const std::string& user, const std::string& password) override;
    bool hasPassword() override;
    bool checkPassword(const std::string& password, bool updateContext) override;
    void setPassword(const std::string& password) override;

    // The conduit.
    void conduitStarting();
    void conduitStopping();
    bool conduitIsRunning() const;
    void handleSyncMode();
    void enterSyncMode();
    void exitSyncMode();
    bool isInSyncMode() const { return m_inSyncMode; }
    bool isObservingConduit() const { return m_conduitStartingObserver.isActive(); }

    // Preferences (TWApplicationPrefs).
    void updateForPrefs() override;
    void changeFont(QFontDialog* sender);

    // Application-delegate duties.
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // Whether a menu item of the delegate (by its action, "chooseUser:") can be chosen now.
    bool validateMenuItem(const std::string& action) const;
    // The document's actions the delegate hands on ("showPayees:", ..., "updateColumnsDialog").
    static const std::vector<std::string>& forwardedActions();
    bool forwardAction(const std::string& action, QObject* sender = nullptr);

    // Other actions.
    void showColor();
    void showFonts();
    void showHelp();
    void about();
    void aboutTellomar();
    void notYetImplemented();
    void openCloseMainWindow();
    void viewDatabase();

    // Outlets and state, for the interface and for tests.
    QWidget* syncWindow() const { return m_syncWindow; }
    QMenu* userMenu() const { return m_userMenu; }
    QMenu* debugMenu() const { return m_debugMenu; }
    QMenu* applicationMenu() const { return m_applicationMenu; }
    QWidget* aboutPanel() const { return m_aboutPanel; }
    QLabel* versionNumber() const { return m_versionNumber; }
    TWPreferencesController* preferencesController() const { return m_preferencesController; }
    TLEnterPasswordController* enterPasswordController() const { return m_enterPasswordController; }
    TLEnterPasswordController* enterPasswordStandaloneController() const { return m_enterPasswordStandaloneController; }
    TLEnterPasswordController* enterPasswordPalmUserController() const { return m_enterPasswordPalmUserController; }
    TLStartupSyncWizardController* setupWizard() const { return m_setupWizard.get(); }
    TWSyncControllerInterface* iPhoneSyncController() const { return m_syncController.get(); }
    FeLockFile* lockFile() const { return m_lockFile.get(); }
    const TLBlowfishContextPtr& contextWhileSyncing() const { return m_contextWhileSyncing; }

    // Set by the "MainMenu" interface.
    void setSyncWindow(QWidget* window) { m_syncWindow = window; }
    void setUserMenu(QMenu* menu) { m_userMenu = menu; }
    void setDebugMenu(QMenu* menu) { m_debugMenu = menu; }
    void setApplicationMenu(QMenu* menu) { m_applicationMenu = menu; }
    void setAboutPanel(QWidget* panel, QLabel* versionNumber);

signals:
    // "palmUsers" changed (setPalmUsers).
    void palmUsersChanged();

private:
    // The one way this object ends the application (TWInteraction::terminate).
    void terminate();
    void observeConduit();
    void installMenus();
    void applySetPasswordMenuItem();
    void fatalOpenFailure(const std::string& path);
    void cancelPendingOpen();
    // Whether the user's database may open without the password window.
    bool opensWithoutPassword(const std::string& user) const;
    void setItemOn(QAction* item, bool on);
    static bool itemIsOn(const QAction* item);

    Environment m_environment;
    // Interface objects of the application ("MainMenu", "Preferences", the two password windows).
    TWInterfaceObjects m_interfaceObjects;
    QPointer<QWidget> m_syncWindow;
    QPointer<QMenu> m_userMenu;
    QPointer<QMenu> m_debugMenu;
    QPointer<QMenu> m_applicationMenu;
    QPointer<TWPreferencesController> m_preferencesController;
    QPointer<TLEnterPasswordController> m_enterPasswordStandaloneController;
    QPointer<TLEnterPasswordController> m_enterPasswordPalmUserController;
    QPointer<TLEnterPasswordController> m_enterPasswordController;
    // Declared before the document, so the document goes first.
    std::unique_ptr<FeLockFile> m_lockFile;
    std::unique_ptr<TLDesktopDocument> m_document;
    std::optional<TWInterfaceObjects> m_documentObjects;
    bool m_setPasswordHidden = false;
    std::unique_ptr<TLStartupSyncWizardController> m_setupWizard;
    TWInterfaceObjects m_wizardObjects;
    std::unique_ptr<TWSyncControllerInterface> m_syncController;
    bool m_inSyncMode = false;
    bool m_terminating = false;
    TLBlowfishContextPtr m_contextWhileSyncing;
    QPointer<QWidget> m_aboutPanel;
    QPointer<QLabel> m_versionNumber;

    // The user the password window was last asked for.
    std::string m_passwordUser;
    fe::MainQueue::DelayedTask m_pendingOpen;
    fe::MainQueue::DelayedTask m_syncWindowUpdate;
    fe::ObserverToken m_conduitStartingObserver;
    fe::ObserverToken m_conduitStoppingObserver;
};

// Builds the "MainMenu" interface for the application (its owner; an assertion otherwise): the
// sync window, the application, users and debug menus and the About window, all without a parent
// (the caller owns them), and sets the application's outlets.
TWInterfaceObjects TWBuildMainMenuInterface(QObject* owner);
