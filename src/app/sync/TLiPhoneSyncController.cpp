/*
 * Runs a synchronisation between a handheld and its database on this computer, driven by the
 * server's calls on the main queue. A connection opens an Exchange; the received file is checked,
 * compared with the users list after a short pause, merged under lock with a backup, and answered.
 * The end of the exchange puts the backup back when the result did not reach the device, then
 * releases the locks and brings the document or the wizard up to date. The Exchange holds what
 * must last between these calls, and its number keeps a late timer or alert from acting on a later
 * one.
 */
#include "TLiPhoneSyncController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <QAbstractButton>
#include <QEvent>

#include "BWAvahiPublisher.h"
#include "BWFileReplacer.h"
#include "BWHandheldFile.h"
#include "BWServer.h"
#include "FeException.h"
#include "FeFolders.h"
#include "FeLockFile.h"
#include "FeLog.h"
#include "FeNotificationCenter.h"
#include "FeUserDefaults.h"
#include "SyncLogicClass.h"
#include "TLDatabaseLocation.h"
#include "TLDatabasePassword.h"
#include "TLDesktopDocument.h"
#include "TLStartupSyncWizardController.h"
#include "TWInteraction.h"
#include "TWStrings.h"
#include "TWSyncApplication.h"

namespace {

// Set by the constructor, which asserts that it was null, and cleared by the destructor. It owns
// nothing.
TLiPhoneSyncController* gShared = nullptr;

fe::UserDefaults& defaults() { return fe::UserDefaults::standard(); }

// lstat does not follow links, so a dangling symbolic link counts as existing. A path that cannot
// be examined for whatever reason counts as absent.
bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// 4 is runMerge's code for a successful performiPhoneSync(1), so it counts as merged just like 0.
// An exchange without an answer has no result and is not merged.
bool merged(std::optional<int> result) { return result && (*result == 0 || *result == 4); }

// The text is translated first and filled afterwards, so a translation must keep the "%@".
QString filled(const char* english, const QString& value) { return TWStrings::tr(english).replace(QLatin1String("%@"), value); }

}  // namespace

// Indexed by the status number and kept in English; updateSyncProgressStatus translates a text
// when it shows it.
const char* const TLiPhoneSyncController::kStatusTexts[kStatusCount] = {
    "Starting Sync...",
    "Getting data from handheld",
    "Comparing data with desktop",
    "Writing updated data to desktop",
    "Writing updated data to handheld",
    "Finishing...",
};

// What one exchange holds from its connection to its end.
struct TLiPhoneSyncController::Exchange {
    // Callbacks that wait, the pause and the question about an unknown device, keep this number
    // and do nothing once isCurrent says that another exchange, or none, is running.
    unsigned number = 0;
    // Decided at the connection: before the first-run wizard is done there is no progress panel
    // and no reopening, and the wizard hears of the result.
    bool wizardCompleted = false;
    // Whether a document was open when the merge began. It decides at the end whether one is
    // opened again.
    bool documentClosed = false;
    // Held from the merge until endExchange and not just while merging, because the file may still
    // have to be restored if the delivery fails.
    std::unique_ptr<FeLockFile> lock;
    // The renamed device's previous file, moved by the users list's update.
    std::unique_ptr<FeLockFile> previousLock;
    // True while a restore is still possible. revertDatabase clears it but leaves backupPath, by
    // which endExchange finds the copy to delete.
    bool backupTaken = false;
    std::string backupPath;
    // Empty until answer is called, so an exchange that breaks off earlier ends without a failure
    // message.
    std::optional<int> result;
    bool cancelled = false;
    std::string deviceName;
    // What the received file says of its device, once it passed the check.
    std::optional<BWHandheldFile::Identity> identity;
    fe::MainQueue::DelayedTask pause;
};

TLiPhoneSyncController::TLiPhoneSyncController(TWSyncApplication* application, Environment environment)
    : m_application(application), m_environment(std::move(environment))
{
    FE_ASSERT(gShared == nullptr, "only one sync controller");
    gShared = this;
    // Whatever the caller left empty gets the real implementation, so later code can call
    // makePublisher and interfaces without testing them.
    if (!m_environment.makePublisher)
        m_environment.makePublisher = []() -> std::unique_ptr<BWServicePublisher> { return std::make_unique<BWAvahiPublisher>(); };
    if (!m_environment.interfaces) m_environment.interfaces = [] { return TLNetworkInterfaces::current(); };

    m_completionObserver = fe::NotificationCenter::defaultCenter().addObserver(
        TLStartupSyncWizardController::kSyncWizardCompletion, nullptr,
        [this](const fe::Notification&) { handleStartupSyncWizardCompletion(); });
    // Written only when absent, so that a mode the user chose survives the next start.
    if (defaults().objectForKey(kDefaultSyncModeKey).isNull()) defaults().setInteger(kDefaultSyncModeKey, 0);

    if (std::optional<TWInterfaceObjects> objects = TWInterfaceRegistry::standard().instantiate("iPhoneSync", this))
        m_interfaceObjects = std::move(*objects);
    // Must follow the instantiation: it works on the outlets that the interface sets, and each of
    // them may still be null if no interface is registered.
    awakeFromNib();
}

TLiPhoneSyncController::~TLiPhoneSyncController()
{
    // The server goes quiet before anything is torn down, so that no call arrives at a
    // half-destroyed object. The restore comes next, while this object's paths and the exchange's
    // locks still exist.
    if (m_server) {
        m_server->stop();
        m_server->setDelegate(nullptr);
    }
    // An exchange cut off by the end of the application never delivered its file.
    if (m_exchange) endExchange(true);
    m_exchange.reset();
    m_server.reset();
    m_interfaceObjects.deleteAll();
    if (gShared == this) gShared = nullptr;
}

TLiPhoneSyncController* TLiPhoneSyncController::sharedTLiPhoneSyncController() { return gShared; }

bool TLiPhoneSyncController::wizardCompleted() { return defaults().boolForKey(kShowSyncWizardKey); }

// ----- start and settings

void TLiPhoneSyncController::startServer()
{
    // A second call changes nothing. The member is set only after start has returned, so a start
    // that throws leaves no server behind and can be tried again.
    if (m_server) return;
    BWServerSettings settings = m_environment.serverSettings ? *m_environment.serverSettings : BWServerSettings::fromDefaults(defaults());
    auto server = std::make_unique<BWServer>(std::move(settings), m_environment.makePublisher());
    server->setDelegate(this);
    server->start();
    m_server = std::move(server);
}

std::string TLiPhoneSyncController::backupFolder() const
{
    // Empty without a server; backupDataBase takes that as a failure, and the merge is refused.
    if (!m_server) return {};
    return m_server->workFolder() + "/" + kBackupFolderName;
}

void TLiPhoneSyncController::awakeFromNib()
{
    if (!wizardCompleted()) setMenuItemShown(false);
    resetSyncSetting();
}

void TLiPhoneSyncController::setIPhoneSyncMenuItem(QAction* item, QAction* separator)
{
    m_iPhoneSyncMenuItem = item;
    m_iPhoneSyncMenuItemSeparator = separator;
    // Applied at once because the menu items can be handed over after awakeFromNib has run, when
    // its own call found nothing to hide.
    setMenuItemShown(wizardCompleted());
}

void TLiPhoneSyncController::setMenuItemShown(bool shown)
{
    if (m_iPhoneSyncMenuItem) m_iPhoneSyncMenuItem->setVisible(shown);
    if (m_iPhoneSyncMenuItemSeparator) m_iPhoneSyncMenuItemSeparator->setVisible(shown);
}

void TLiPhoneSyncController::setSyncWindow(QWidget* window)
{
    // The old window's filter is removed first; otherwise closing a replaced window would go on
    // reaching eventFilter.
    if (m_syncWindow) m_syncWindow->removeEventFilter(this);
    m_syncWindow = window;
    if (window) window->installEventFilter(this);
}

bool TLiPhoneSyncController::eventFilter(QObject* watched, QEvent* event)
{
    // The close is only noticed, to save the default mode, and then goes on its normal way.
    if (watched == m_syncWindow && event->type() == QEvent::Close) windowWillClose();
    return QObject::eventFilter(watched, event);
}

void TLiPhoneSyncController::resetSyncSetting()
{
    const int mode = int(defaults().integerForKey(kDefaultSyncModeKey));
    // Both groups use the mode as button id. A stored mode without a button leaves the group's
    // selection as it was.
    for (QButtonGroup* matrix : {m_syncModeMatrix.data(), m_syncDefaultMatrix.data()})
        if (matrix)
            if (QAbstractButton* cell = matrix->button(mode)) cell->setChecked(true);
}

void TLiPhoneSyncController::handleStartupSyncWizardCompletion()
{
    setMenuItemShown(true);
    if (m_application) m_application->unhideSetPasswordMenuItem();
}

void TLiPhoneSyncController::syncDefaultChanged()
{
    // checkedId is -1 when nothing is selected; the stored default is then kept.
    if (m_syncDefaultMatrix && m_syncDefaultMatrix->checkedId() >= 0)
        defaults().setInteger(kDefaultSyncModeKey, m_syncDefaultMatrix->checkedId());
}

void TLiPhoneSyncController::windowWillClose() { syncDefaultChanged(); }

// The defaults are written as they are set; nothing is left to write.
void TLiPhoneSyncController::syncModeChanged() {}

int TLiPhoneSyncController::syncMode() const
{
    // The choice in the panel wins over the stored default. It lasts for one exchange, since
    // dismissSyncProgress ends by resetting the group to the default.
    if (m_syncModeMatrix && m_syncModeMatrix->checkedId() >= 0) return m_syncModeMatrix->checkedId();
    return int(defaults().integerForKey(kDefaultSyncModeKey));
}

void TLiPhoneSyncController::showSyncPreferenceWindow()
{
    if (!wizardCompleted()) return;
    // Looked up at each opening, as the computer's address can change while the application runs.
    if (m_ipAddress) m_ipAddress->setText(filled("Desktop IP Address - %@", QString::fromStdString(currentIPAddress())));
    if (!m_syncWindow) return;
    m_syncWindow->show();
    m_syncWindow->raise();
    m_syncWindow->activateWindow();
}

std::string TLiPhoneSyncController::currentIPAddress() const
{
    return TLNetworkInterfaces::currentIPAddress(m_environment.interfaces());
}

// ----- progress

void TLiPhoneSyncController::setStatus(int status)
{
    m_syncStatus = status;
    updateSyncProgressStatus();
}

void TLiPhoneSyncController::updateSyncProgressStatus()
{
    if (!m_syncStatusText) return;
    const bool known = m_syncStatus >= 0 && m_syncStatus < kStatusCount;
    m_syncStatusText->setText(known ? TWStrings::tr(kStatusTexts[m_syncStatus]) : QString());
    // Painted at once: the merge runs on the main thread and keeps the event loop from painting
    // until it is done.
    if (m_iPhoneSyncPanel && m_iPhoneSyncPanel->isVisible()) m_iPhoneSyncPanel->repaint();
}

// ----- an exchange

bool TLiPhoneSyncController::isCurrent(unsigned number) const { return m_exchange && m_exchange->number == number; }

void TLiPhoneSyncController::connectionReceived()
{
    // A further connection during an exchange is ignored, so it cannot replace the Exchange whose
    // locks and backup are in use.
    if (m_isSyncing) return;
    m_exchange = std::make_unique<Exchange>();
    m_exchange->number = ++m_exchangeNumber;
    m_exchange->wizardCompleted = wizardCompleted();
    m_shouldAskForPass = false;
    if (m_exchange->wizardCompleted) {
        // A range of 0 to 0 makes Qt show a busy bar without a percentage; dismissSyncProgress
        // sets 0 to 1 to stop it.
        if (m_iphoneSyncProgress) m_iphoneSyncProgress->setRange(0, 0);
        setStatus(0);
        // Application-modal, yet shown without a loop of its own: the server's calls keep
        // arriving through the main queue while it is up.
        if (m_iPhoneSyncPanel) {
            m_iPhoneSyncPanel->setWindowModality(Qt::ApplicationModal);
            m_iPhoneSyncPanel->show();
            m_iPhoneSyncPanel->raise();
        }
    }
    m_isSyncing = true;
}

void TLiPhoneSyncController::databaseReceived(const std::string& path, BWMergeReply reply)
{
    // Everything below needs an Exchange, so one is opened here if the connection was not
    // announced.
    if (!m_exchange) connectionReceived();
    setStatus(1);
    std::string reason;
    m_exchange->identity = BWHandheldFile::check(path, &reason);
    if (!m_exchange->identity) {
        fe::logWarning("the handheld's file is not a database to merge: " + reason);
        answer(reply, SyncLogicClass::kNotAHandheldDatabase);
        return;
    }
    m_exchange->deviceName = m_exchange->identity->name;
    setStatus(2);
    const unsigned number = m_exchange->number;
    QPointer<TLiPhoneSyncController> self(this);
    // The pause returns to the event loop, which lets the panel show the new status before the
    // merge blocks it. The exchange can end or this object can go meanwhile, hence the weak
    // pointer and the number.
    m_exchange->pause = fe::MainQueue::postAfter(kComparePause, [self, number, path, reply] {
        if (self && self->isCurrent(number)) self->compare(path, reply);
    });
}

void TLiPhoneSyncController::compare(const std::string& path, BWMergeReply reply)
{
    const std::optional<BWHandheldFile::Identity>& identity = m_exchange->identity;
    fe::Dictionary list;
    std::string error;
    if (!TLDatabaseLocation::readUsersList(list, &error)) {
        fe::logError("the users list cannot be read: " + error);
        answer(reply, SyncLogicClass::kFailed);
        return;
    }
    // Devices are known by serial and not by name, so a renamed handheld is merged without a
    // question.
    auto listed = list.find(identity->serial);
    if (listed != list.end() && listed->second.string()) {
        merge(path, reply);
        return;
    }

    // A device never seen before gets a folder, a file and a place in the users list only when
    // the user says so: anyone on the network can connect.
    TWAlert alert;
    alert.messageText = filled("Synchronize with the handheld \"%@\"?", QString::fromStdString(identity->name));
    alert.informativeText =
        filled("This handheld (device %@) has not synchronized with this computer before. Its user will be added to the "
               "users list and get a database of its own.",
               QString::fromStdString(identity->serial));
    alert.buttons = {TWStrings::tr("Synchronize"), TWStrings::tr("Cancel")};
    const unsigned number = m_exchange->number;
    QPointer<TLiPhoneSyncController> self(this);
    // The question hangs on the progress panel when that is up. During the first run there is no
    // panel, and it stands alone.
    QWidget* window = m_iPhoneSyncPanel && m_iPhoneSyncPanel->isVisible() ? m_iPhoneSyncPanel.data() : nullptr;
    TWInteraction::current().beginAlertSheet(window, alert, [self, number, path, reply](int button) {
        // When the exchange has ended while the question was open, the answer is dropped: its
        // Exchange is gone and nothing may be merged.
        if (!self || !self->isCurrent(number)) return;
        if (button == 0) {
            self->merge(path, reply);
            return;
        }
        fe::logInfo("the user refused to synchronize with an unknown handheld");
        self->answer(reply, SyncLogicClass::kFailed);
    });
}

void TLiPhoneSyncController::merge(const std::string& path, const BWMergeReply& reply)
{
    // Any exception becomes kFailed here, so the handheld gets its answer and the exchange can end
    // normally instead of leaving the device waiting.
    int result = SyncLogicClass::kFailed;
    try {
        result = runMerge(path);
    } catch (const std::exception& e) {
        fe::logError(std::string("the synchronization failed: ") + e.what());
        result = SyncLogicClass::kFailed;
    } catch (...) {
        fe::logError("the synchronization failed");
        result = SyncLogicClass::kFailed;
    }
    answer(reply, result);
}

bool TLiPhoneSyncController::lockDesktopFile(const std::string& path, std::unique_ptr<FeLockFile>& lock)
{
    lock = std::make_unique<FeLockFile>(TLLockFileForPath(path));
    if (lock->lockHeld()) return true;
    // A lock left by a process that died is taken over; a live holder's never is.
    lock->breakLock();
    if (lock->tryLock()) return true;
    // Leaves no lock object behind on failure. A lock already taken for the other path stays in
    // the exchange until endExchange.
    lock.reset();
    fe::logWarning("the database " + path + " is in use by another program; the synchronization is refused");
    return false;
}

// The order matters: close the document, lock, back up, and only then let SyncLogicClass change
// the users list or the files. An early return needs no clean-up here, because endExchange
// releases and restores from what the exchange holds.
int TLiPhoneSyncController::runMerge(const std::string& path)
{
    Exchange& exchange = *m_exchange;
    const int mode = syncMode();
    const std::optional<BWHandheldFile::Identity> identity = exchange.identity;
    if (!identity) return SyncLogicClass::kNotAHandheldDatabase;

    // Nothing is touched under an open document. Only a document that was open is opened again
    // (none is while the password window waits, or while the conduit synchronises).
    if (m_application) {
        // Asked before forgetDocument, since afterwards it could no longer be told whether a
        // document was open.
        exchange.documentClosed = m_application->docController() != nullptr;
        m_application->forgetDocument();
    }

    const std::optional<std::string> target = TLDatabaseLocation::desktopDatabasePath(identity->name, identity->serial);
    if (!target) return SyncLogicClass::kFailed;
    // A device whose name changed has its file moved from the old name's folder by the users
    // list's update: that file is locked and backed up too.
    std::optional<std::string> previous;
    {
        fe::Dictionary list;
        std::string error;
        if (!TLDatabaseLocation::readUsersList(list, &error)) throw fe::Exception("SyncControllerException", error);
        auto listed = list.find(identity->serial);
        // For example, a serial listed as "Red" whose handheld now calls itself "Blue": target is
        // the path for "Blue", previous the path for "Red". With an unchanged name previous stays
        // empty.
        if (listed != list.end() && listed->second.string() && *listed->second.string() != identity->name)
            previous = TLDatabaseLocation::desktopDatabasePath(*listed->second.string(), identity->serial);
    }

    // The lock entry lives beside the file, so the folder must exist first.
    TLDatabaseLocation::createDeviceFolder(identity->name, identity->serial);
    if (!lockDesktopFile(*target, exchange.lock)) return SyncLogicClass::kFailed;
    // The folder is tested and not the file, because the lock entry is made in that folder and
    // cannot be made when it is missing.
    const bool previousInUse = previous && fileExists(std::filesystem::path(*previous).parent_path().string());
    if (previousInUse && !lockDesktopFile(*previous, exchange.previousLock)) return SyncLogicClass::kFailed;

    // The old path is chosen only when the new one has no file and the old one has. With neither
    // present it is the new path, for which backupDataBase has nothing to copy and succeeds.
    const std::string source = fileExists(*target) || !previousInUse || !fileExists(*previous) ? *target : *previous;
    m_currentDataBasePath = source;
    if (!backupDataBase(source)) return SyncLogicClass::kFailed;

    SyncLogicClass logic(path);
    if (logic.fileStatus() != SyncLogicClass::kSucceeded) return SyncLogicClass::kNotAHandheldDatabase;
    logic.setIPhonepDBPath(path);
    if (int updated = logic.updateIPhoneUSers(); updated != SyncLogicClass::kSucceeded) return updated;
    // From here on the device's file is at the new name's path, whatever it was called before.
    const std::optional<std::string> desktop = logic.desktopDBPathfromiPhonneName(logic.iPhoneName(), logic.iPhoneDeviceID());
    if (!desktop) return SyncLogicClass::kFailed;
    // revertDatabase writes to this path, so it has to follow the file to its new place; a restore
    // to the old path would leave the merged file in use.
    m_currentDataBasePath = *desktop;
    logic.setDesktopDBPath(*desktop);
    const bool desktopExists = fileExists(*desktop);
    // Passwords can be compared only when the desktop already has a file. A mismatch stops the
    // merge before either database is merged into the other.
    if (desktopExists) {
        logic.setDesktopDB(*desktop);
        if (logic.checkForSamePassword() != SyncLogicClass::kSucceeded) {
            fe::logWarning("the handheld's database and the desktop's have different passwords");
            return SyncLogicClass::kFailed;
        }
    }
    exchange.deviceName = logic.iPhoneName();
    // Without a desktop file the user's mode does not count: mode 0 still leads to
    // performiPhoneSync(1), and success is returned as 4. With a file and mode 0,
    // performiPhoneSync(0) runs and its own code is returned.
    if (!desktopExists || mode == 1) {
        logic.createDirectoryForiPnoeUser(logic.iPhoneName(), logic.iPhoneDeviceID());
        const int result = logic.performiPhoneSync(1);
        return result == SyncLogicClass::kSucceeded ? 4 : result;
    }
    return logic.performiPhoneSync(mode);
}

void TLiPhoneSyncController::answer(const BWMergeReply& reply, int result)
{
    setStatus(4);
    if (m_exchange) {
        m_exchange->result = result;
        if (merged(result)) {
            const std::string current = defaults().stringForKey(kCurrentiPhoneUserKey).value_or(std::string());
            // Compared before the key is overwritten on the next line. If the current user is
            // "Red" and the device is "Red", the kept password context may be tried; if the device
            // is "Blue", the password is asked for.
            m_shouldAskForPass = m_exchange->deviceName != current;
            defaults().setString(kCurrentiPhoneUserKey, m_exchange->deviceName);
        }
    }
    setStatus(4);
    // Comes last, so that the result and the user are already recorded when the end of the
    // exchange looks at them.
    reply.complete(result);
}

void TLiPhoneSyncController::SyncHasCancelled()
{
    // What to put back is decided when the exchange ends, once, from what reached the device.
    if (m_exchange) m_exchange->cancelled = true;
}

void TLiPhoneSyncController::exchangeEnded(const BWExchangeEnd& end)
{
    // A second end for the same exchange finds none and does nothing.
    if (!m_exchange) return;
    m_lastResult = m_exchange->result;
    // Delivery decides, not the merge's result: after a merge with result 0 that never reached the
    // handheld, the desktop goes back too, or the two sides would no longer match.
    endExchange(!end.delivered);
    // Needs the Exchange, so the reset follows it. The locks are already released, so the document
    // it opens again does not meet them.
    dismissSyncProgress();
    m_exchange.reset();
}

void TLiPhoneSyncController::endExchange(bool restore)
{
    Exchange& exchange = *m_exchange;
    // Stops a comparison that is still waiting. The restore then runs under the locks, which are
    // released last so that no other program opens the file halfway.
    exchange.pause.cancel();
    if (restore) revertDatabase();
    if (exchange.backupTaken || !exchange.backupPath.empty()) {
        if (!exchange.backupPath.empty()) ::unlink(exchange.backupPath.c_str());
        exchange.backupTaken = false;
        exchange.backupPath.clear();
    }
    exchange.previousLock.reset();
    exchange.lock.reset();
}

bool TLiPhoneSyncController::backupDataBase(const std::string& path)
{
    if (!m_exchange) return false;
    Exchange& exchange = *m_exchange;
    exchange.backupTaken = false;
    // A first synchronisation has no file to save. That is a success with backupTaken false, so a
    // later revert does nothing.
    if (!fileExists(path)) return true;
    const std::string folder = backupFolder();
    std::string error;
    if (folder.empty() || !fe::makePrivateFolder(folder, &error)) {
        fe::logError("the backup folder cannot be made: " + error);
        return false;
    }
    // The copy keeps only the file's own name: "a/b.db" becomes "b.db" in the backup folder, where
    // it replaces an earlier copy of that name.
    const std::string backup = folder + "/" + std::filesystem::path(path).filename().string();
    if (!BWFileReplacer::replaceWithCopy(path, backup, &error)) {
        fe::logError("the desktop database cannot be backed up: " + error);
        ::unlink(backup.c_str());
        return false;
    }
    // Recorded only after the whole copy succeeded, so a partial copy is never restored over the
    // database.
    exchange.backupPath = backup;
    exchange.backupTaken = true;
    return true;
}

void TLiPhoneSyncController::revertDatabase()
{
    // Nothing is written without a complete backup and a known destination.
    if (!m_exchange || !m_exchange->backupTaken || m_currentDataBasePath.empty()) return;
    Exchange& exchange = *m_exchange;
    // Once per exchange, whatever asks again.
    exchange.backupTaken = false;
    std::string error;
    if (!BWFileReplacer::replaceWithCopy(exchange.backupPath, m_currentDataBasePath, &error)) {
        fe::logError("the desktop database could not be restored from its backup " + exchange.backupPath + ": " + error);
        return;
    }
    fe::logInfo("restored " + m_currentDataBasePath + " from its backup");
}

void TLiPhoneSyncController::dismissSyncProgress()
{
    if (m_iPhoneSyncPanel) m_iPhoneSyncPanel->hide();
    if (m_iphoneSyncProgress) m_iphoneSyncProgress->setRange(0, 1);
    // Cleared while m_exchange still exists, as the lines below read from it; exchangeEnded drops
    // it afterwards.
    m_isSyncing = false;
    if (m_exchange) {
        const Exchange& exchange = *m_exchange;
        // answer stores the device's user only after a merge, so after a failed one this is still
        // the earlier user, whose document is opened again.
        const std::string user = defaults().stringForKey(kCurrentiPhoneUserKey).value_or(std::string());
        if (exchange.wizardCompleted) {
            // Only what this exchange closed is opened again.
            if (exchange.documentClosed) {
                // The kept context goes only to a file it opens; any other asks for its password.
                if (!m_shouldAskForPass) {
                    TLDatabasePassword::StoredCrib crib =
                        TLDatabasePassword::passwordCrib(TLDatabaseLocation::pathToDatabase(TLDatabaseLocation::getIphoneDBName(user)));
                    // A crib that cannot be read counts as not fitting, which leads to the
                    // password question and not to an attempt with the kept context.
                    const bool fits = crib.state != TLDatabasePassword::StoredCrib::State::Unreadable &&
                                      TLDatabasePassword::contextMatchesCrib(m_blowfishContext, crib.crib);
                    if (!fits) m_shouldAskForPass = true;
                }
                updateUIForiPhoneUser(user);
                // The context is set after reopening, because it goes to the new document's
                // controller; the one from before the merge has been forgotten.
                if (!m_shouldAskForPass && m_application && m_application->docController())
                    m_application->docController()->setBlowfishContext(m_blowfishContext);
            }
        } else if (merged(exchange.result)) {
            // During the first run this tells the wizard which user has arrived. A failure gets an
            // alert instead, and an exchange without a result gets neither.
            updateUIForiPhoneUser(user);
        } else if (exchange.result) {
            showFailure(*exchange.result);
        }
    }
    resetSyncSetting();
}

void TLiPhoneSyncController::updateUIForiPhoneUser(const std::string& user)
{
    // The state noted at the connection counts during an exchange: the notification below makes
    // the wizard complete, and reading the default again could change the path halfway.
    if (m_exchange ? m_exchange->wizardCompleted : wizardCompleted()) {
        if (m_application) m_application->reOpenDocumentFor(user, m_shouldAskForPass);
        return;
    }
    fe::NotificationCenter::defaultCenter().post(TLStartupSyncWizardController::kUpdateSyncWizardKey, nullptr,
                                                 {{TLStartupSyncWizardController::kVerginUserNameKey, fe::Value(user)}});
}

void TLiPhoneSyncController::showFailure(int result)
{
    TWAlert alert;
    alert.messageText = TWStrings::tr("The synchronization with the handheld failed.");
    alert.informativeText = result == SyncLogicClass::kNotAHandheldDatabase
                                ? TWStrings::tr("The handheld did not send a database. Start the synchronization on the handheld again.")
                                : TWStrings::tr("Its database could not be merged with this computer's. Start the synchronization on "
                                                "the handheld again.");
    alert.buttons = {TWStrings::tr("OK")};
    // Has no parent window and no callback: nothing waits for the button, and dismissSyncProgress
    // goes on at once.
    TWInteraction::current().beginAlertSheet(nullptr, alert, {});
}

void TLiPhoneSyncController::publicationFailed(int avahiError)
{
    // Only informs the user. The server is neither stopped nor started again here.
    TWAlert alert;
    alert.messageText = filled("Error %@", QString::number(avahiError));
    alert.informativeText = TWStrings::tr("Could not publish servie");
    alert.buttons = {TWStrings::tr("OK")};
    // Opened, not run: the server's calls must keep arriving while it is up.
    TWInteraction::current().beginAlertSheet(nullptr, alert, {});
}
