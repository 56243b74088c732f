#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include "BWMergeReply.h"
#include "BWServerSettings.h"
#include "BWServicePublisher.h"
#include "FeMainQueue.h"
#include "FeObserverToken.h"
#include "SyncServerDelegate.h"
#include "TLBlowfishContext.h"
#include "TLNetworkInterfaces.h"
#include "TWInterfaceRegistry.h"
#include "TWSyncControllerInterface.h"

class BWServer;
class FeLockFile;
class TWSyncApplication;

// The desktop side of a Wi-Fi synchronisation: it starts the sync server and is its delegate,
// shows the progress panel and the sync window (a one-time mode and the default one), and runs
// each exchange on the main thread:
//   connectionReceived   progress up (once the first-run wizard is done), status 0;
//   databaseReceived     status 1; a file that is no handheld database answers -2 with nothing
//                        touched; status 2 and a one-second pause (a delayed post); a device the
//                        users list does not know must be confirmed by the user first (an alert
//                        opened without a nested loop; refusal answers -1, nothing touched); then
//                        the document is closed, the device user's desktop file locked (a lock
//                        held elsewhere answers -1) and backed up, and the merge runs
//                        (SyncLogicClass); status 4 and the reply;
//   SyncHasCancelled     noted: the restore is decided at the end;
//   exchangeEnded        the backup goes back once (a copy renamed over the file) unless the
//                        merged file reached the device whole; the lock goes; the progress is
//                        dismissed and the device user's document reopened, or the wizard told.
// Every restore and reopening happens at the end of the exchange, never under an open document,
// and before the server serves the next device.
//
// The backups live in "TellomarBackup" inside the server's private work folder. Any exception of
// an exchange answers -1 (the merge rolls its file back and puts the connections back).
//
// One per application (sharedTLiPhoneSyncController answers it while it lives), owned by the
// application delegate; owns its server, stopped when it goes, and its window objects. The
// application is not owned. Main thread only.
class TLiPhoneSyncController : public QObject, public SyncServerDelegate, public TWSyncControllerInterface {
    Q_OBJECT

public:
    static constexpr const char* kDefaultSyncModeKey = "DefaultSyncMode";
    static constexpr const char* kCurrentiPhoneUserKey = "CurrentIPhoneUser";
    static constexpr const char* kShowSyncWizardKey = "TLShowSyncWizardKey";
    static constexpr const char* kBackupFolderName = "TellomarBackup";
    static constexpr double kComparePause = 1.0;
    // The status texts, by msyncStatus; 6 or more shows an empty line.
    static constexpr int kStatusCount = 6;
    static const char* const kStatusTexts[kStatusCount];

    struct Environment {
        // Default: BWServerSettings::fromDefaults on the standard user defaults.
        std::optional<BWServerSettings> serverSettings;
        // Default: the Avahi publisher. A maker that answers nullptr advertises nothing.
        std::function<std::unique_ptr<BWServicePublisher>()> makePublisher;
        // Default: TLNetworkInterfaces::current.
        TLNetworkInterfaces::Provider interfaces;
    };

    explicit TLiPhoneSyncController(TWSyncApplication* application, Environment environment = {});
    ~TLiPhoneSyncController() override;
    TLiPhoneSyncController(const TLiPhoneSyncController&) = delete;
    TLiPhoneSyncController& operator=(const TLiPhoneSyncController&) = delete;

    // The live controller, or nullptr.
    static TLiPhoneSyncController* sharedTLiPhoneSyncController();

    // TWSyncControllerInterface. startServer makes the server, with this controller as its
    // delegate, and starts it; once (a failure raises fe::Exception and a later call tries again).
    void startServer() override;
    void setBlowfishContext(TLBlowfishContextPtr context) override { m_blowfishContext = std::move(context); }
    TLBlowfishContextPtr blowfishContext() const override { return m_blowfishContext; }
    BWServer* server() const { return m_server.get(); }

    // SyncServerDelegate.
    void connectionReceived() override;
    void databaseReceived(const std::string& path, BWMergeReply reply) override;
    void SyncHasCancelled() override;
    void exchangeEnded(const BWExchangeEnd& end) override;
    void publicationFailed(int avahiError) override;

    // Hides the sync menu item until the first-run wizard is done, then resetSyncSetting.
    void awakeFromNib();
    // Actions and the sync window's delegate.
    void showSyncPreferenceWindow();
    void syncModeChanged();
    void syncDefaultChanged();
    void windowWillClose();

    // The one-time choice (0 merge, 1 the handheld replaces the desktop, 2 the desktop replaces
    // the handheld); the default without a sync window.
    int syncMode() const;
    // Both choices show "DefaultSyncMode" again.
    void resetSyncSetting();
    std::string currentIPAddress() const;
    void updateSyncProgressStatus();
    void dismissSyncProgress();
    void updateUIForiPhoneUser(const std::string& user);
    void handleStartupSyncWizardCompletion();

    // Backs up the desktop file at `path` into the backup folder ("TellomarBackup" in the work
    // folder): true when a copy was made or there was no file to copy.
    bool backupDataBase(const std::string& path);
    // Puts this exchange's backup back over mCurrentDataBasePath, once; nothing without one.
    void revertDatabase();
    const std::string& currentDataBasePath() const { return m_currentDataBasePath; }
    void setCurrentDataBasePath(const std::string& path) { m_currentDataBasePath = path; }

    // Outlets, set by the "iPhoneSync" interface and the main menu.
    void setIPhoneSyncPanel(QWidget* panel) { m_iPhoneSyncPanel = panel; }
    QWidget* iPhoneSyncPanel() const { return m_iPhoneSyncPanel; }
    void setSyncWindow(QWidget* window);
    QWidget* syncWindow() const { return m_syncWindow; }
    void setSyncModeMatrix(QButtonGroup* matrix) { m_syncModeMatrix = matrix; }
    QButtonGroup* syncModeMatrix() const { return m_syncModeMatrix; }
    void setSyncDefaultMatrix(QButtonGroup* matrix) { m_syncDefaultMatrix = matrix; }
    QButtonGroup* syncDefaultMatrix() const { return m_syncDefaultMatrix; }
    void setIPhoneSyncMenuItem(QAction* item, QAction* separator);
    QAction* iPhoneSyncMenuItem() const { return m_iPhoneSyncMenuItem; }
    QAction* iPhoneSyncMenuItemSeparator() const { return m_iPhoneSyncMenuItemSeparator; }
    void setIpAddress(QLabel* label) { m_ipAddress = label; }
    QLabel* ipAddress() const { return m_ipAddress; }
    void setIphoneSyncProgress(QProgressBar* progress) { m_iphoneSyncProgress = progress; }
    QProgressBar* iphoneSyncProgress() const { return m_iphoneSyncProgress; }
    void setSyncStatusText(QLabel* label) { m_syncStatusText = label; }
    QLabel* syncStatusText() const { return m_syncStatusText; }

    // State, for the application and tests.
    bool isSyncing() const { return m_isSyncing; }
    bool shouldAskForPass() const { return m_shouldAskForPass; }
    int syncStatus() const { return m_syncStatus; }
    // The result the last exchange answered the device; none when it ended before a result.
    std::optional<int> lastResult() const { return m_lastResult; }
    // The folder of the backups; empty before the server started.
    std::string backupFolder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Exchange;

    static bool wizardCompleted();
    void setStatus(int status);
    void setMenuItemShown(bool shown);
    // After the pause: the confirmation of an unknown device, then the merge.
    void compare(const std::string& path, BWMergeReply reply);
    void merge(const std::string& path, const BWMergeReply& reply);
    int runMerge(const std::string& path);
    bool lockDesktopFile(const std::string& path, std::unique_ptr<FeLockFile>& lock);
    void answer(const BWMergeReply& reply, int result);
    bool isCurrent(unsigned number) const;
    // Lets the exchange's backup, locks and pending work go (restoring when `restore`).
    void endExchange(bool restore);
    void showFailure(int result);

    TWSyncApplication* m_application;
    Environment m_environment;
    std::unique_ptr<BWServer> m_server;
    TWInterfaceObjects m_interfaceObjects;

    QPointer<QWidget> m_iPhoneSyncPanel;
    QPointer<QWidget> m_syncWindow;
    QPointer<QButtonGroup> m_syncModeMatrix;
    QPointer<QButtonGroup> m_syncDefaultMatrix;
    QPointer<QAction> m_iPhoneSyncMenuItem;
    QPointer<QAction> m_iPhoneSyncMenuItemSeparator;
    QPointer<QLabel> m_ipAddress;
    QPointer<QProgressBar> m_iphoneSyncProgress;
    QPointer<QLabel> m_syncStatusText;

    bool m_isSyncing = false;
    bool m_shouldAskForPass = false;
    TLBlowfishContextPtr m_blowfishContext;
    int m_syncStatus = 0;
    std::string m_currentDataBasePath;
    std::optional<int> m_lastResult;

    // The running exchange (from connectionReceived to exchangeEnded), numbered so that work
    // waiting on the clock or on the user knows when its exchange is over.
    std::unique_ptr<Exchange> m_exchange;
    unsigned m_exchangeNumber = 0;

    fe::ObserverToken m_completionObserver;
};

// Builds the "iPhoneSync" interface for its owner, a TLiPhoneSyncController (an assertion
// otherwise): the sync window and the progress panel, both without a parent (the caller owns
// them), kept open when the document closes its windows.
TWInterfaceObjects TWBuildIPhoneSyncInterface(QObject* owner);
