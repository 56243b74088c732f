/*
 * Carries one handheld file through checking, identification, a password comparison and a
 * replacement in one direction. The constructor decides m_status, and the later steps look at it
 * before they touch anything. The cleaning and merging run in a transaction on the file that wins;
 * only after the commit are the connections released and the file copied over the other one. Two
 * process-wide connections, sync and default, are borrowed meanwhile, and closeConnections() gives
 * them back on success, on failure and on destruction.
 */
#include "SyncLogicClass.h"

#include <sys/stat.h>

#include <exception>

#include "BWDatabaseCleaner.h"
#include "BWDatabaseMerge.h"
#include "BWFileReplacer.h"
#include "BWHandheldFile.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeSqlite.h"
#include "FeTransaction.h"
#include "TLBulkWork.h"
#include "TLDatabaseLocation.h"
#include "TLDatabasePassword.h"
#include "TLEMigrationHandler.h"
#include "TLESetting.h"
#include "TLSchema.h"

namespace {

constexpr const char kSyncLogicException[] = "SyncLogicException";

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat does not follow links, so a dangling link at the path also counts as something being there
// and stops a move onto it.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Check values are secrets: their lengths are not, their bytes are compared in constant time.
bool sameBytes(const fe::Data& a, const fe::Data& b)
{
    if (a.size() != b.size()) return false;
    volatile uint8_t difference = 0;
    // Differing bits are gathered over the whole length instead of returning at the first
    // mismatch, so the time taken does not tell where the values differ. For example 0x12 ^ 0x13
    // leaves 1, which no later byte can clear. The volatile variable keeps the compiler from
    // cutting the loop short.
    for (size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
    return difference == 0;
}

fe::Data bytesOf(const std::string& text) { return fe::Data(text.begin(), text.end()); }

}  // namespace

// Each early return leaves m_status at its initial -2. Success is stored last, so a status of 0
// implies an open handheld connection and a filled-in name and serial.
SyncLogicClass::SyncLogicClass(const std::string& iPhoneDatabasePath) : m_iPhonepDBPath(iPhoneDatabasePath)
{
    std::string reason;
    std::optional<BWHandheldFile::Identity> identity = BWHandheldFile::check(iPhoneDatabasePath, &reason);
    if (!identity) {
        fe::logWarning(fe::format("The handheld's file is no database to synchronise: %s", reason.c_str()));
        return;
    }
    try {
        m_iPhoneDatabase = FeSqlite::open(iPhoneDatabasePath);
    } catch (const std::exception& e) {
        fe::logWarning(fe::format("The handheld's file cannot be opened: %s", e.what()));
        return;
    }
    m_name = std::move(identity->name);
    m_serial = std::move(identity->serial);
    FeSqlite::setSyncDatabase(m_iPhoneDatabase);
    // Records that this object set the sync connection; closeConnections() clears it only then,
    // and so leaves alone a connection set by someone else.
    m_madeSyncConnection = true;
    m_status = kSucceeded;
}

SyncLogicClass::~SyncLogicClass() { closeConnections(); }

void SyncLogicClass::setDesktopDB(const std::string& path)
{
    FE_ASSERT(!m_desktopGiven, "setDesktopDB is sent at most once");
    m_desktopGiven = true;
    // The path is kept even when opening fails below, because mode 1 needs only the path and not
    // an open desktop file.
    m_desktopDBPath = path;
    if (m_status != kSucceeded) return;
    // Never made here: a missing file is the controller's case for mode 1.
    if (!isRegularFile(path)) {
        fe::logError(fe::format("There is no desktop database at %s", path.c_str()));
        m_desktopFailed = true;
        return;
    }
    try {
        m_desktopDataBase = FeSqlite::open(path);
    } catch (const std::exception& e) {
        fe::logError(fe::format("The desktop database %s cannot be opened: %s", path.c_str(), e.what()));
        m_desktopFailed = true;
        return;
    }
    // The previous default must be fetched before it is replaced, or closeConnections() would have
    // nothing to put back.
    m_foundDefault = FeSqlite::defaultDatabase();
    FeSqlite::setDefaultDatabase(m_desktopDataBase);
    m_madeDefaultConnection = true;
}

// An unreadable list and an entry that is not a string both answer false, so the device is then
// treated as unknown.
bool SyncLogicClass::isKnownDevice() const
{
    if (m_status != kSucceeded) return false;
    fe::Dictionary list;
    std::string error;
    if (!TLDatabaseLocation::readUsersList(list, &error)) {
        fe::logWarning(fe::format("The users list cannot be read: %s", error.c_str()));
        return false;
    }
    auto it = list.find(m_serial);
    return it != list.end() && it->second.string() != nullptr;
}

// The file moves before the list is written, and moves back if the write fails, so that list and
// folder agree. If the list says "Ann" and the device now says "Bea", the database goes from Ann's
// path to Bea's and then the entry becomes "Bea". When nothing exists at the old path, only the
// entry changes.
int SyncLogicClass::updateIPhoneUSers()
{
    if (m_status != kSucceeded) return kNotAHandheldDatabase;
    fe::Dictionary list;
    std::string error;
    if (!TLDatabaseLocation::readUsersList(list, &error)) {
        // Never overwritten: the other devices' entries would be lost.
        fe::logError(fe::format("The users list cannot be read: %s", error.c_str()));
        return kFailed;
    }
    std::optional<std::string> movedFrom;
    const std::string newPath = *TLDatabaseLocation::desktopDatabasePath(m_name, m_serial);
    auto listed = list.find(m_serial);
    if (listed != list.end() && listed->second.string()) {
        const std::string oldName = *listed->second.string();
        if (oldName == m_name) return kSucceeded;
        const std::optional<std::string> oldPath = TLDatabaseLocation::desktopDatabasePath(oldName, m_serial);
        if (!oldPath) {
            fe::logWarning("The users list names the device with a name that is no file name; nothing is moved");
        } else if (exists(*oldPath)) {
            // A database already at the new path is not overwritten; the method stops before the
            // list or a folder has changed.
            if (exists(newPath)) {
                fe::logError(fe::format("The database of the renamed device cannot move: %s is there already", newPath.c_str()));
                return kFailed;
            }
            try {
                TLDatabaseLocation::createDeviceFolder(m_name, m_serial);
            } catch (const fe::Exception& e) {
                fe::logError(fe::format("The renamed device's folder cannot be made: %s", e.reason().c_str()));
                return kFailed;
            }
            bool collision = false;
            if (!BWFileReplacer::moveWithoutReplacing(*oldPath, newPath, &collision, &error)) {
                fe::logError(fe::format("The database of the renamed device cannot move: %s", error.c_str()));
                return kFailed;
            }
            // Set only once the move has succeeded, so the undo below never tries to move back a
            // file that stayed where it was.
            movedFrom = *oldPath;
        }
    }
    list[m_serial] = m_name;
    if (!TLDatabaseLocation::writeUsersList(list, &error)) {
        fe::logError(fe::format("The users list cannot be written: %s", error.c_str()));
        // Back where the list still says it is.
        if (movedFrom && !BWFileReplacer::moveWithoutReplacing(newPath, *movedFrom, nullptr, &error))
            fe::logError(fe::format("The database stays at %s: %s", newPath.c_str(), error.c_str()));
        return kFailed;
    }
    return kSucceeded;
}

std::optional<std::string> SyncLogicClass::desktopDBPathfromiPhonneName(const std::string& name, const std::string& deviceID) const
{
    return TLDatabaseLocation::desktopDatabasePath(name, deviceID);
}

std::string SyncLogicClass::createDirectoryForiPnoeUser(const std::string& name, const std::string& deviceID) const
{
    return TLDatabaseLocation::createDeviceFolder(name, deviceID);
}

std::string SyncLogicClass::basePath() const
{
    TLDatabaseLocation::ensureBaseFolder();
    return TLDatabaseLocation::basePath();
}

int SyncLogicClass::checkForSamePassword()
{
    if (m_status != kSucceeded) return kNotAHandheldDatabase;
    if (!m_desktopDataBase) return kFailed;
    using State = TLDatabasePassword::StoredCrib::State;
    const TLDatabasePassword::StoredCrib handheld = TLDatabasePassword::passwordCrib(m_iPhoneDatabase);
    const TLDatabasePassword::StoredCrib desktop = TLDatabasePassword::passwordCrib(m_desktopDataBase);
    // Unreadable is ruled out first, so a check value that could not be read is not mistaken for a
    // missing password.
    if (handheld.state == State::Unreadable || desktop.state == State::Unreadable) {
        fe::logError(fe::format("A password check value cannot be read: %s",
                                (handheld.state == State::Unreadable ? handheld : desktop).reason.c_str()));
        return kFailed;
    }
    if (handheld.state == State::NoPassword && desktop.state == State::NoPassword) return kSucceeded;
    // Both states must be Crib before the values are dereferenced. A password on one side only
    // matches neither test and falls through to -1.
    if (handheld.state == State::Crib && desktop.state == State::Crib && sameBytes(*handheld.crib, *desktop.crib))
        return kSucceeded;
    return kFailed;
}

int SyncLogicClass::performiPhoneSync(int mode)
{
    if (m_status != kSucceeded) return kNotAHandheldDatabase;
    // An unknown mode such as 3 answers 0 before the assertion, so it is accepted even after a run
    // and does not use up the object's single run.
    if (mode < 0 || mode > 2) return kSucceeded;
    FE_ASSERT(!m_finished, "performiPhoneSync runs once per object");
    try {
        return mode == 1 ? replaceDesktopWithHandheld() : replaceHandheldWithDesktop(mode == 0);
    } catch (const std::exception& e) {
        // When this handler runs, unwinding has already destroyed the transaction of the failed
        // mode, so the connections are released after the rollback and not during it.
        fe::logError(fe::format("The synchronisation failed and was undone: %s", e.what()));
        closeConnections();
        return kFailed;
    }
}

int SyncLogicClass::replaceDesktopWithHandheld()
{
    FE_ASSERT(!m_desktopDBPath.empty(), "mode 1 needs the desktop path");
    // The path is copied now because closeConnections() drops the connection that knows it.
    const std::string source = m_iPhoneDatabase->path();
    {
        FeTransaction transaction(m_iPhoneDatabase);
        BWDatabaseCleaner::cleanUpDB(*m_iPhoneDatabase);
        BWDatabaseCleaner::clearModifiedFromDB(*m_iPhoneDatabase);
        transaction.commit();
    }
    // The transaction's block has ended, so the connection can go. It must go before the copy, so
    // that this object holds neither file open while one is replaced.
    closeConnections();
    std::string error;
    if (!BWFileReplacer::replaceWithCopy(source, m_desktopDBPath, &error)) {
        fe::logError(fe::format("The handheld's file cannot replace the desktop's: %s", error.c_str()));
        return kFailed;
    }
    return kSucceeded;
}

// With merge the handheld's changes are first brought into the desktop file; without it they are
// dropped, as the desktop file simply overwrites the handheld's. Cleaning, identity and copying
// are the same for both.
int SyncLogicClass::replaceHandheldWithDesktop(bool merge)
{
    if (!m_desktopDataBase) {
        fe::logError(m_desktopFailed ? "The desktop database could not be opened" : "No desktop database is open");
        return kFailed;
    }
    // The settings and the bulk work write to the default connection.
    FE_ASSERT(FeSqlite::defaultDatabase() == m_desktopDataBase, "the desktop database must stay the default database");
    const std::string source = m_desktopDataBase->path();
    {
        FeTransaction transaction(m_desktopDataBase);
        TLBulkWork bulk;
        if (merge) {
            // A file left by mode 1 from a version-18 handheld may not have been opened since.
            if (m_desktopDataBase->schemaVersion() < TLSchema::kCurrentVersion &&
                !TLEMigrationHandler::migrateTo(TLSchema::kCurrentVersion))
                throw fe::Exception(kSyncLogicException, "the desktop database has an old schema");
            BWDatabaseMerge::syncTables(m_desktopDataBase, m_iPhoneDatabase);
        }
        BWDatabaseCleaner::cleanUpDB(*m_desktopDataBase);
        BWDatabaseCleaner::clearModifiedFromDB(*m_desktopDataBase);
        // Written after the merge, and in mode 2 as well, so that the file sent back carries the
        // identity read from this handheld whatever the desktop file held before.
        synchronizeNameDeviceID();
        // The settings the merge wrote are no change of the user's to carry to the next sync.
        m_desktopDataBase->execute(TLESetting::entityTable().clearModifiedSql());
        // The bulk work was begun inside the transaction and is finished before it, so both are
        // settled while the connection is still open.
        bulk.commit();
        transaction.commit();
    }
    closeConnections();
    std::string error;
    if (!BWFileReplacer::replaceWithCopy(source, m_iPhonepDBPath, &error)) {
        fe::logError(fe::format("The desktop's file cannot replace the handheld's: %s", error.c_str()));
        return kFailed;
    }
    return kSucceeded;
}

// The settings go to the default connection, so this has to run while the desktop database is
// still the default one.
void SyncLogicClass::synchronizeNameDeviceID()
{
    TLESetting::setValue(bytesOf(m_name), BWHandheldFile::kDeviceNameKey);
    TLESetting::setValue(bytesOf(m_serial), BWHandheldFile::kDeviceSerialKey);
}

// Can be called repeatedly: the flags are cleared and the pointers reset, so the destructor's call
// after a finished run restores nothing a second time. Setting m_finished here is what blocks
// another run, also after a failed one.
void SyncLogicClass::closeConnections() noexcept
{
    try {
        if (m_madeSyncConnection) FeSqlite::setSyncDatabase(nullptr);
        if (m_madeDefaultConnection) FeSqlite::setDefaultDatabase(m_foundDefault);
    } catch (const std::exception& e) {
        fe::logError(fe::format("restoring the connections after a synchronisation: %s", e.what()));
    }
    m_madeSyncConnection = false;
    m_madeDefaultConnection = false;
    m_iPhoneDatabase.reset();
    m_desktopDataBase.reset();
    m_foundDefault.reset();
    m_finished = true;
}
