#pragma once

#include <memory>
#include <optional>
#include <string>

class FeSqlite;

// One synchronisation of a handheld's database file with the desktop database of the device's
// user, made by the sync controller per exchange on the main thread, driven through the calls
// below in this order and then destroyed:
//   1. made on the received file, which is checked first (BWHandheldFile) and, when it passes,
//      opened as the process's sync connection; fileStatus() -2 means it failed and every later
//      call does nothing (answering -2 where it answers a result);
//   2. iPhoneName() and iPhoneDeviceID() (the device's identity) and isKnownDevice() write nothing,
//      so that the controller can confirm an unknown device first;
//   3. updateIPhoneUSers() keeps the users list and moves a renamed user's database;
//   4. desktopDBPathfromiPhonneName(), setDesktopDBPath(); setDesktopDB() when that file exists
//      (it becomes the default connection), then checkForSamePassword();
//   5. performiPhoneSync() with mode 0 (merge, then as 2), 1 (the handheld's file replaces the
//      desktop's) or 2 (the desktop's replaces the handheld's).
// The result is one file, the same bytes on both sides: at the desktop path and, for the server to
// send back, at the handheld path.
//
// Results: 0 success, -1 failure (different passwords, a merge that failed and was rolled back, a
// file that could not be moved or copied, a users list that cannot be read or written), -2 a
// received file that is no handheld database (nothing touched).
//
// Each mode is one SQL transaction on the file that wins, with the entity notifications of bulk
// work off; any exception rolls it back and answers -1, leaving the desktop file as it was. The
// winning file is then closed and copied beside the other (flushed) and renamed over it.
//
// Ownership: owns both connections. The default connection the object found is made default
// again, and the sync connection cleared, when the files are replaced or the object goes, even
// after an exception. Main thread only; not copyable.
class SyncLogicClass {
public:
    static constexpr int kSucceeded = 0;
    static constexpr int kFailed = -1;
    static constexpr int kNotAHandheldDatabase = -2;

    explicit SyncLogicClass(const std::string& iPhoneDatabasePath);
    ~SyncLogicClass();
    SyncLogicClass(const SyncLogicClass&) = delete;
    SyncLogicClass& operator=(const SyncLogicClass&) = delete;

    // 0 when the received file passed the check, -2 when not.
    int fileStatus() const { return m_status; }

    // The handheld file's path (given to the constructor unless set) and the desktop file's.
    void setIPhonepDBPath(const std::string& path) { m_iPhonepDBPath = path; }
    void setDesktopDBPath(const std::string& path) { m_desktopDBPath = path; }
    const std::string& iPhonepDBPath() const { return m_iPhonepDBPath; }
    const std::string& desktopDBPath() const { return m_desktopDBPath; }
    // Opens the existing desktop file at `path` and makes it the default connection; at most once.
    // A missing or unopenable file is kept as a failure: the password check and the merge then
    // answer -1. Also sets the desktop path.
    void setDesktopDB(const std::string& path);

    // "HHDeviceName" and "HHDeviceUniqueSerial" of the received file; empty when it failed.
    const std::string& iPhoneName() const { return m_name; }
    const std::string& iPhoneDeviceID() const { return m_serial; }
    // Whether the users list knows the device (reads only).
    bool isKnownDevice() const;

    // Brings the users list up to date: list[device id] := the device's name, written atomically.
    // When the listed name differs, the desktop database moves first from the old name's folder to
    // the new one's (the old folder stays); a file already at the new path stops it (-1, nothing
    // changed). An unchanged name writes nothing. 0, -1 (list unreadable, move or write failed) or
    // -2 (the received file failed).
    int updateIPhoneUSers();

    // <base>/<name>(<id>)/<name>.tldatabase; none for a name or id that is no safe file name.
    std::optional<std::string> desktopDBPathfromiPhonneName(const std::string& name, const std::string& deviceID) const;
    // Makes the device user's folder; raises fe::Exception "NSDestinationInvalidException" when a
    // plain file blocks it, fe::InternalInconsistency for an unsafe name.
    std::string createDirectoryForiPnoeUser(const std::string& name, const std::string& deviceID) const;
    std::string basePath() const;

    // 0 when both files have no password or the same check value (compared in constant time); -1
    // when only one has one, they differ, either cannot be read, or no desktop file is open.
    int checkForSamePassword();

    // Runs one mode (any other mode does nothing and answers 0). Mode 1 needs the desktop path,
    // modes 0 and 2 the open desktop file, still the default connection (else -1, nothing written).
    // Runs at most once: the connections are closed after it.
    int performiPhoneSync(int mode);

private:
    int replaceDesktopWithHandheld();
    int replaceHandheldWithDesktop(bool merge);
    void synchronizeNameDeviceID();
    // Makes the found default connection default again and lets both files go.
    void closeConnections() noexcept;

    int m_status = kNotAHandheldDatabase;
    std::string m_iPhonepDBPath;
    std::string m_desktopDBPath;
    std::string m_name;
    std::string m_serial;
    std::shared_ptr<FeSqlite> m_iPhoneDatabase;
    std::shared_ptr<FeSqlite> m_desktopDataBase;
    std::shared_ptr<FeSqlite> m_foundDefault;
    bool m_desktopGiven = false;
    bool m_desktopFailed = false;
    bool m_madeSyncConnection = false;
    bool m_madeDefaultConnection = false;
    bool m_finished = false;
};
