#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include "FeDate.h"
#include "FeMainQueue.h"
#include "FeSqlite.h"
#include "FeSqliteStatement.h"
#include "HandheldDatabase.h"
#include "HandheldSimulator.h"
#include "TLDatabasePassword.h"
#include "TLEMigrationHandler.h"

// What the sync tests of the application share: handheld and desktop files, a device run on its
// own thread against the controller's server while the test thread serves the main queue (its
// delays on the test's clock), and a lock held by another program.
namespace synctest {

namespace fs = std::filesystem;
using Sim = HandheldSimulator;

inline std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Two files' bytes, told apart by their sizes and first difference rather than printed.
inline ::testing::AssertionResult sameBytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "sizes " << expected.size() << " and " << actual.size() << ", differences at";
    int shown = 0;
    for (size_t at = 0; at < expected.size() && at < actual.size() && shown < 20; ++at)
        if (expected[at] != actual[at]) {
            failure << " " << at;
            ++shown;
        }
    return failure;
}

// The same, but for SQLite's file change counter and the version number valid for it (header bytes
// 24-27 and 92-95), which any write transaction moves on: the application's opening of a file is one.
inline ::testing::AssertionResult sameDatabase(std::string expected, std::string actual)
{
    for (std::string* bytes : {&expected, &actual})
        for (size_t at : {24, 25, 26, 27, 92, 93, 94, 95})
            if (at < bytes->size()) (*bytes)[at] = 0;
    return sameBytes(expected, actual);
}

inline std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A database as the desktop left it: migrated and seeded, with a password when given.
inline void makeDesktopDatabase(const std::string& path, const std::string& password = {})
{
    fs::create_directories(fs::path(path).parent_path());
    auto database = FeSqlite::open(path);
    std::shared_ptr<FeSqlite> previous = FeSqlite::defaultDatabase();
    FeSqlite::setDefaultDatabase(database);
    ASSERT_TRUE(TLEMigrationHandler::migrate());
    if (!password.empty()) TLDatabasePassword::setPassword(password, nullptr);
    FeSqlite::setDefaultDatabase(previous);
}

inline std::string crib(const std::string& password)
{
    TLBlowfishContext context(password);
    fe::Data bytes = TLDatabasePassword::cribForContext(context);
    return std::string(bytes.begin(), bytes.end());
}

// A handheld's file: the device's identity, the classes given (name, deleted, modified) and, when
// given, the check value of a password.
struct HandheldClass {
    std::string name;
    bool deleted = false;
    bool modified = true;
};

inline std::string makeHandheldFile(const std::string& folder, const std::string& name, const std::string& serial,
                                    const std::vector<HandheldClass>& classes = {}, const std::string& password = {})
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(HandheldDatabase::make(name, serial, 19, bytes, error)) << error;
    const std::string path = folder + "/handheld-" + serial + ".db";
    fs::remove(path);
    writeBytes(path, asString(bytes));
    {
        auto database = FeSqlite::open(path);
        int n = 0;
        for (const HandheldClass& c : classes) {
            ++n;
            database->execute("INSERT INTO classes (uid,name,well_known_uid,budget_amount,palm_record_id,deleted,modified) VALUES "
                              "(x'00AA00BB0000000" + std::to_string(n) + "','" + c.name + "',x'0000000000000000',0,0," +
                              (c.deleted ? "1" : "0") + "," + (c.modified ? "1" : "0") + ")");
        }
        if (!password.empty()) {
            auto insert = database->createStatement("INSERT INTO settings (name, value, deleted, modified) VALUES (?, ?, 0, 0)");
            insert->bindText("PasswordCribName", 1);
            const std::string value = crib(password);
            const fe::Data data(value.begin(), value.end());
            insert->bindData(std::span<const uint8_t>(data), 2);
            insert->step();
        }
    }
    return bytesOf(path);
}

// The classes of a database file, "name" or "name(deleted)" and "*" when modified, in identifier order.
inline std::string classesOf(const std::string& path)
{
    auto database = FeSqlite::openReadOnly(path, 1000);
    auto select = database->createStatement("SELECT name, deleted, modified FROM classes ORDER BY identifier");
    std::string text;
    while (select->step()) {
        text += (text.empty() ? "" : ";") + select->textValue(0).value_or("");
        if (select->int64Value(1)) text += "(deleted)";
        if (select->int64Value(2)) text += "*";
    }
    return text;
}

// Runs one simulated device against `port` while this thread serves the main queue, moving the
// clock on to each delayed task that waits, until the device is done and `ended` says the
// desktop is through with the exchange.
template <class Ended>
Sim::Outcome runDevice(fe::ManualClock& clock, uint16_t port, const std::string& database, Ended ended,
                       Sim::Options options = {})
{
    options.port = port;
    options.database.assign(database.begin(), database.end());
    options.timeoutSeconds = 20;
    std::atomic<bool> done{false};
    Sim::Outcome outcome;
    std::thread device([&] {
        outcome = Sim(options).run();
        done = true;
        fe::MainQueue::post([] {});
    });
    bool finished = false;
    for (int round = 0; round < 200 && !finished; ++round) {
        if (!fe::MainQueue::runUntil([&] { return (done.load() && ended()) || fe::MainQueue::secondsUntilNextDue() >= 0; }, 20))
            break;
        if (done.load() && ended()) {
            finished = true;
            break;
        }
        fe::MainQueue::advance(clock, fe::MainQueue::secondsUntilNextDue());
    }
    device.join();
    EXPECT_TRUE(finished) << "the exchange did not end; the device ended " << Sim::endingName(outcome.ending) << ": "
                          << outcome.message;
    return outcome;
}

// Another program holds the lock at `lockPath` for as long as this child lives.
class LockHolder {
public:
    explicit LockHolder(const std::string& lockPath)
    {
        m_process.start("/bin/sh", {"-c", "exec 9>>\"$0\" && flock -n 9 && echo locked && exec sleep 600",
                                    QString::fromStdString(lockPath)});
        m_ready = m_process.waitForReadyRead(10000) && m_process.readAll().startsWith("locked");
    }
    ~LockHolder()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

}  // namespace synctest
