/*
 * Tests a simulated handheld in process, through Sim, and as a separate command whose exit status
 * and output are checked. Wrong replies come from ScriptedDesktop, a loopback server for one
 * connection, while the full sync talks to a BWServer and needs the main queue run on the test's
 * thread. Made databases are written to a temporary folder and read back with SQL.
 */
#include "HandheldSimulator.h"

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>

#include "HandheldDatabase.h"
#include "SyncTestSupport.h"
#include "TempFolder.h"

using namespace synctest;

namespace {

// A desktop that says `words` in one send to whoever connects, then waits for the hang-up.
class ScriptedDesktop {
public:
    explicit ScriptedDesktop(std::string words) : m_words(std::move(words))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one and getsockname reads it back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(m_listener, 1);
        m_thread = std::thread([this] {
            int fd = ::accept(m_listener, nullptr, nullptr);
            ::send(fd, m_words.data(), m_words.size(), MSG_NOSIGNAL);
            char buffer[256];
            // Closing the socket with unread input could reset the connection and lose the words
            // before the device has read them, so this drains until the hang-up.
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(fd);
        });
    }
    ~ScriptedDesktop()
    {
        // The thread ends only after a client has connected and gone, so an instance that nobody
        // contacts blocks here. The listener must outlive the thread, which accepts on it.
        m_thread.join();
        ::close(m_listener);
    }
    uint16_t port = 0;

private:
    std::string m_words;
    int m_listener = -1;
    std::thread m_thread;
};

struct CommandResult {
    int status = -1;
    std::string output;
};

CommandResult runCommand(const std::string& arguments)
{
    CommandResult result;
    // A shell splits this line, so arguments must need no quoting. Standard error is redirected
    // because the pipe carries only standard output.
    std::string command = std::string(HANDHELD_SIM_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Puts commas between columns and semicolons between rows and marks blobs, so one string
// comparison covers values and order. An SQL error comes back as text, which fails the comparison
// and shows the reason.
std::string queryText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return "error: " + std::string(sqlite3_errmsg(db));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (!text.empty()) text += ";";
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (column) text += ",";
            // SQLite turns a number into text here, so version 19 is read as the characters "19".
            // NULL gives a null pointer and adds nothing.
            const void* bytes = sqlite3_column_blob(statement, column);
            int size = sqlite3_column_bytes(statement, column);
            text += sqlite3_column_type(statement, column) == SQLITE_BLOB ? "blob:" : "";
            if (bytes) text.append(static_cast<const char*>(bytes), size_t(size));
        }
    }
    sqlite3_finalize(statement);
    return text;
}

TEST(HandheldSimulator, NamesTheFirstUnexpectedByte)
{
    struct Case {
        const char* name;
        std::string words;
        const char* message;
    };
    // Offsets count from zero: "Send" fills 0 to 3, so the byte 0x01 stands at 4. In the second
    // row the 18-byte question is complete, so the "O" after it counts as speaking too early, not
    // as a misspelling.
    const Case cases[] = {
        {"misspelt question", "SendiPhoneDatabasX",
         "unexpected byte 0x58 'X' at offset 17 of the desktop's first message; expected \"SendiPhoneDatabase\""},
        {"speaks out of turn", "SendiPhoneDatabaseOK", "unexpected byte 0x4f 'O' from the desktop before the device's \"FileSend\""},
        {"binary noise", std::string("Send\x01", 5), "unexpected byte 0x01 at offset 4"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedDesktop desktop(row.words);
        Sim::Outcome outcome = Sim(deviceFor(desktop.port, patternBytes(10))).run();
        EXPECT_EQ(Sim::Ending::Deviation, outcome.ending);
        EXPECT_NE(std::string::npos, outcome.message.find(row.message)) << outcome.message;
    }
}

TEST(HandheldSimulator, CommandExitsNonZeroOnADeviation)
{
    ScriptedDesktop desktop("SendiPhoneDatabasX");
    fe::test::TempFolder folder{"handheld-sim"};
    std::string file = folder.file("input");
    writeFile(file, patternBytes(10));
    CommandResult result = runCommand("--port " + std::to_string(desktop.port) + " --file " + file);
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.output.find("unexpected byte 0x58 'X' at offset 17")) << result.output;
}

TEST(HandheldSimulator, CommandRejectsBadArguments)
{
    // Status 2 marks refused arguments, apart from the 1 of a deviation.
    EXPECT_EQ(2, runCommand("--stall nowhere --file x").status);
    EXPECT_EQ(2, runCommand("--name Anna").status);
    EXPECT_EQ(2, runCommand("--name Anna --serial 1 --schema 17").status);
}

TEST(HandheldSimulator, MakesTheDatabaseOfAFreshHandheld)
{
    struct Case {
        int schema;
        const char* accountColumns;
    };
    for (const Case& row : {Case{19, "46"}, Case{18, "44"}}) {
        SCOPED_TRACE(row.schema);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(HandheldDatabase::make("Anna's phone", "A1B2-0042", row.schema, bytes, error)) << error;
        fe::test::TempFolder folder{"handheld-made"};
        std::string path = folder.file("handheld.db");
        writeFile(path, bytes);
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
        EXPECT_EQ(std::to_string(row.schema), queryText(db, "SELECT version FROM schema_info"));
        // The names sort with "HHDeviceName" first, as N comes before U, so the phone's name
        // precedes its serial.
        EXPECT_EQ("blob:Anna's phone;blob:A1B2-0042",
                  queryText(db, "SELECT value FROM settings WHERE name IN ('HHDeviceName', 'HHDeviceUniqueSerial') "
                                "ORDER BY name"));
        EXPECT_EQ("13", queryText(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"));
        EXPECT_EQ(row.accountColumns, queryText(db, "SELECT count(*) FROM pragma_table_info('accounts')"));
        // The journal mode "wal" would be kept in the file itself; "delete" shows that the
        // database needs no companion file.
        EXPECT_EQ("delete", queryText(db, "PRAGMA journal_mode"));
        sqlite3_close(db);
    }
}

TEST(HandheldSimulator, CommandSyncsAMadeDatabaseAndSavesTheMergedFile)
{
    fe::markMainThread();
    fe::MainQueue::clear();
    fe::ScopedManualClock clock;
    FakeDelegate delegate;
    std::vector<uint8_t> merged = patternBytes(9000, 5);
    delegate.onDatabase = [&](const std::string& path, BWMergeReply reply) {
        writeFile(path, merged);
        reply.complete(0);
    };
    BWServer server(loopbackSettings());
    server.setDelegate(&delegate);
    server.start();

    fe::test::TempFolder folder{"handheld-sim"};
    std::string saved = folder.file("saved");
    std::atomic<bool> done{false};
    CommandResult result;
    // runCommand blocks until the process exits, so it gets its own thread while this one runs the
    // main queue.
    std::thread command([&] {
        result = runCommand("--host 127.0.0.1 --port " + std::to_string(server.staticPort()) +
                            " --name Anna --serial 0042 --schema 18 --save " + saved + " --expect merged");
        done = true;
        nudgeMainQueue();
    });
    // The command's exit and the delegate's end notice may come in either order, so both are
    // awaited.
    ASSERT_TRUE(fe::MainQueue::runUntil([&] { return done.load() && delegate.ends.size() == 1; }));
    command.join();

    EXPECT_EQ(0, result.status) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("merged: sent")) << result.output;
    EXPECT_EQ(merged, readFile(saved));
    // The size check keeps the 15-byte range below inside the vector; the zero byte that ends
    // SQLite's header text is left out.
    ASSERT_GT(delegate.received.size(), 16u);
    EXPECT_EQ("SQLite format 3", std::string(delegate.received.begin(), delegate.received.begin() + 15));
    fe::MainQueue::clear();
}

}  // namespace
