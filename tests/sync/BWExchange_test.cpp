/*
 * Runs the server's side of the database exchange over a local socket pair against a scripted
 * device, then checks the bytes sent, the merge requests and the reported end. The dialogue takes
 * place on the test's own thread: the exchange asks its host to wait before it reads, and inside
 * that wait the host writes the next piece of the script. What the exchange writes stays in the
 * socket's buffer until the test collects it afterwards. A full run is question, size, data and
 * acknowledgement, then the merge, then the file's way back. Tests choose the merge result and may
 * change the file during the merge call.
 */
#include "BWExchange.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

#include "FeLog.h"
#include "SyncTestSupport.h"
#include "TempFolder.h"

using namespace synctest;

namespace {

// Plays the device inside the server's waits: each time the exchange would block on a read, the
// next piece of the script is written by the device (so a message split over two receives is
// split for certain). "<eof>" closes the device's side, "<timeout>" and "<stop>" answer the wait
// as the server would.
class ScriptedHost : public BWExchange::Host {
public:
    explicit ScriptedHost(std::deque<std::string> script) : m_script(std::move(script))
    {
        int pair[2];
        // The check is non-fatal because gtest's ASSERT macros return from the function, which a
        // constructor does not allow. A stream pair keeps no message borders, so the exchange has
        // to find the end of a word itself, as it would over TCP.
        EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
        serverSide = pair[0];
        m_device = pair[1];
        ::fcntl(serverSide, F_SETFL, O_NONBLOCK);
    }
    ~ScriptedHost() override
    {
        ::close(serverSide);
        ::close(m_device);
    }

    BWExchange::Wait waitFor(int, short events) override
    {
        // Writes are ready at once and use up no script, so the script lists just the device's
        // answers in the order the server reads them.
        if (events & POLLOUT) return BWExchange::Wait::Ready;
        // A script that has run out acts like a silent device: an exchange that reads more than
        // the test expects ends with a time-out instead of hanging.
        if (m_script.empty()) return BWExchange::Wait::TimedOut;
        std::string next = m_script.front();
        m_script.pop_front();
        if (next == "<timeout>") return BWExchange::Wait::TimedOut;
        if (next == "<stop>") return BWExchange::Wait::Stopped;
        // Closing just the writing half lets the server read end of file while heard() can still
        // collect what the server wrote.
        if (next == "<eof>")
            ::shutdown(m_device, SHUT_WR);
        else
            EXPECT_EQ(ssize_t(next.size()), ::send(m_device, next.data(), next.size(), 0));
        return BWExchange::Wait::Ready;
    }
    std::optional<int> requestMerge(const std::string& path) override
    {
        ++merges;
        // The upload is copied before onMerge runs, because onMerge may overwrite the same file
        // with the merged one.
        merged = readFile(path);
        if (onMerge) onMerge(path);
        return mergeResult;
    }
    void deviceCancelled() override { ++cancels; }

    // Everything the server wrote, in order.
    std::string heard()
    {
        // MSG_DONTWAIT ends the loop once the buffer is empty. Reading drains the socket, so a
        // second call returns just what was written since the first.
        std::string text;
        char buffer[8192];
        ssize_t n;
        while ((n = ::recv(m_device, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) text.append(buffer, size_t(n));
        return text;
    }
    bool scriptDone() const { return m_script.empty(); }

    // The exchange gets this descriptor by number while the host closes it, so the host must
    // outlive the run.
    int serverSide = -1;
    int merges = 0;
    int cancels = 0;
    // With 0 the exchange goes on to send the file back; an unknown value such as 7 ends it right
    // after the upload.
    int mergeResult = 0;
    std::vector<uint8_t> merged;
    std::function<void(const std::string&)> onMerge;

private:
    int m_device = -1;
    std::deque<std::string> m_script;
};

class BWExchangeTest : public ::testing::Test {
protected:
    // Must stay declared before the file path, whose initializer uses it. gtest builds a new
    // fixture for each test, so the rows of one test share this folder but two tests do not.
    fe::test::TempFolder folder{"exchange"};
    std::string file = folder.file("TellomarDatabase.db");
    fe::LogCapture log;

    BWExchangeEnd run(ScriptedHost& host, uint64_t maxFileSize = 1 << 20)
    {
        return BWExchange(host, host.serverSide, file, maxFileSize).run();
    }
};

// The upload of the five bytes "hello", as the device sends it after "FileSend".
const std::deque<std::string> kHello = {"5", "hello", "OK"};

// The first list is taken by value and extended, so calls can be nested to build a script from
// left to right.
std::deque<std::string> join(std::deque<std::string> first, const std::deque<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST_F(BWExchangeTest, ReadsTheFirstAnswerAsTheHandheldWritesIt)
{
    struct Case {
        const char* name;
        std::deque<std::string> answer;
        bool uploads;
        bool cancels;
    };
    // The length 13 counts the eight letters, the NUL and the four of "junk"; without it the
    // string would stop at the NUL. Rows that neither upload nor cancel expect silence after the
    // question, not even "EndConnection".
    const Case cases[] = {
        {"whole", {"FileSend"}, true, false},
        {"in two receives", {"File", "Send"}, true, false},
        {"byte by byte", {"F", "i", "l", "e", "S", "e", "n", "d"}, true, false},
        {"text ends at a NUL", {std::string("FileSend\0junk", 13)}, true, false},
        {"cancel in two receives", {"SyncHas", "ToStop"}, false, true},
        {"longer word", {"FileSendX"}, false, false},
        {"other case", {"filesend"}, false, false},
        {"cut by the device", {"File", "<eof>"}, false, false},
        {"nothing at all", {"<eof>"}, false, false},
        {"over 200 bytes", {std::string(250, 'A')}, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedHost host(join(row.answer, row.uploads ? kHello : std::deque<std::string>{}));
        host.mergeResult = 7;  // an unknown result: nothing more is said after the upload
        BWExchangeEnd end = run(host);
        std::string expected = "SendiPhoneDatabase";
        // One "OK" each for "FileSend", for the size and for the five data bytes.
        if (row.uploads) expected += "OKOKOK";
        if (row.cancels) expected += "EndConnection";
        EXPECT_EQ(expected, host.heard());
        EXPECT_EQ(row.uploads ? 1 : 0, host.merges);
        EXPECT_EQ(row.cancels ? 1 : 0, host.cancels);
        EXPECT_EQ(row.uploads ? std::optional<int>(7) : std::nullopt, end.result);
    }
}

TEST_F(BWExchangeTest, ReadsTheSizeFromItsLeadingDigits)
{
    struct Case {
        const char* size;
        std::deque<std::string> chunks;
        std::string expected;
    };
    // "3 bytes" counts as 3, while "none" and a lone NUL count as 0. With size 0 no data is
    // awaited, and the device's closing "OK" follows the size directly.
    const Case cases[] = {
        {"5", {"hello"}, "hello"},
        {"3 bytes", {"abc"}, "abc"},
        {"none", {}, ""},
        {"\0", {}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.size);
        // A C string cannot carry a lone NUL: the row would turn into an empty string and the
        // device would send nothing at all.
        std::string size = row.size[0] ? row.size : std::string(1, '\0');
        std::deque<std::string> script = {"FileSend", size};
        script.insert(script.end(), row.chunks.begin(), row.chunks.end());
        script.push_back("OK");
        ScriptedHost host(script);
        host.mergeResult = 7;
        run(host);
        EXPECT_EQ(1, host.merges);
        EXPECT_EQ(std::vector<uint8_t>(row.expected.begin(), row.expected.end()), host.merged);
    }
}

TEST_F(BWExchangeTest, SendsTheMergedFileAndNeverChecksAcknowledgements)
{
    std::vector<uint8_t> merged = patternBytes(8193);
    // Odd acknowledgements, up to the 32 bytes a chunk's acknowledgement may take.
    const std::string longAck(32, 'k');
    ScriptedHost host(join({"FileSend"}, join(kHello, {"FileSend", "??", longAck, longAck, "x"})));
    host.onMerge = [&](const std::string& path) { writeFile(path, merged); };
    BWExchangeEnd end = run(host);

    std::string expected = "SendiPhoneDatabaseOKOKOKRecieveSyncedDatabase8193";
    expected.append(merged.begin(), merged.end());
    expected += "EndConnection";
    EXPECT_EQ(expected, host.heard());
    EXPECT_EQ(std::optional<int>(0), end.result);
    EXPECT_TRUE(end.delivered);
    // An exchange that sent on without waiting for an acknowledgement would leave pieces in the
    // script.
    EXPECT_TRUE(host.scriptDone());
}

TEST_F(BWExchangeTest, TransportFailuresEndWithoutAnotherWord)
{
    struct Case {
        const char* name;
        std::deque<std::string> script;
        std::string heard;
        int merges;
        bool partialUpload;
    };
    // The two rows with a partial upload come before the rows that upload a whole file, so a file
    // found after them could not be left over from an earlier row.
    const Case cases[] = {
        {"time-out at the first question", {"<timeout>"}, "SendiPhoneDatabase", 0, false},
        {"stop at the first question", {"<stop>"}, "SendiPhoneDatabase", 0, false},
        {"end of file at the size", {"FileSend", "<eof>"}, "SendiPhoneDatabaseOK", 0, false},
        {"end of file inside a chunk", {"FileSend", "5", "hel", "<eof>"}, "SendiPhoneDatabaseOKOK", 0, true},
        {"time-out inside a chunk", {"FileSend", "5", "hel", "<timeout>"}, "SendiPhoneDatabaseOKOK", 0, true},
        {"end of file before the last acknowledgement", {"FileSend", "5", "hello", "<eof>"},
         "SendiPhoneDatabaseOKOKOK", 0, false},
        {"end of file at the second question", join({"FileSend"}, join(kHello, {"<eof>"})),
         "SendiPhoneDatabaseOKOKOKRecieveSyncedDatabase", 1, false},
        {"end of file at the size's acknowledgement", join({"FileSend"}, join(kHello, {"FileSend", "<eof>"})),
         "SendiPhoneDatabaseOKOKOKRecieveSyncedDatabase5", 1, false},
        {"end of file at a chunk's acknowledgement", join({"FileSend"}, join(kHello, {"FileSend", "OK", "<eof>"})),
         "SendiPhoneDatabaseOKOKOKRecieveSyncedDatabase5hello", 1, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedHost host(row.script);
        host.onMerge = [](const std::string&) {};
        BWExchangeEnd end = run(host);
        EXPECT_EQ(row.heard, host.heard());
        EXPECT_EQ(row.merges, host.merges);
        // Once the merge has answered, its result is reported even if sending the file back fails;
        // the delivered flag is what tells the two apart.
        EXPECT_EQ(row.merges ? std::optional<int>(0) : std::nullopt, end.result);
        EXPECT_FALSE(end.delivered);
        if (row.partialUpload) {
            // A partial upload is removed, never left to be merged.
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

TEST_F(BWExchangeTest, FileThatCannotBeWrittenEndsWithoutAMerge)
{
    std::filesystem::create_directory(file);  // the file's name is taken by a folder
    ScriptedHost host(join({"FileSend"}, kHello));
    BWExchangeEnd end = run(host);
    // 18 letters of the question and 2 of "OK" make 20. Later replies are not compared, so the
    // test does not fix at which step the write fails.
    EXPECT_EQ("SendiPhoneDatabaseOK", host.heard().substr(0, 20));
    EXPECT_EQ(0, host.merges);
    EXPECT_FALSE(end.result);
}

TEST_F(BWExchangeTest, SizeAboveTheLimitEndsBeforeTheUpload)
{
    ScriptedHost host({"FileSend", "9999999999", "OK"});
    BWExchangeEnd end = run(host, 1 << 20);
    // The size is far above the limit of 1048576 and does not fit in 32 bits either. The single
    // "OK" answers "FileSend"; the size gets no reply.
    EXPECT_EQ("SendiPhoneDatabaseOK", host.heard());
    EXPECT_EQ(0, host.merges);
    EXPECT_FALSE(end.result);
}

TEST_F(BWExchangeTest, RefusesToSendAFileLargerThanTheDeviceCanCount)
{
    ScriptedHost host(join({"FileSend"}, join(kHello, {"FileSend", "OK"})));
    // 1 << 31 is 2147483648, one more than a signed 32-bit number can hold. The cast matters, as
    // the shift would not fit in an int. The device still gets the second question, but
    // "EndConnection" comes in place of a size.
    host.onMerge = [](const std::string& path) {
        // Sparse: 2 GiB of nothing costs no disk.
        std::filesystem::resize_file(path, uintmax_t(1) << 31);
    };
    BWExchangeEnd end = run(host);
    EXPECT_EQ("SendiPhoneDatabaseOKOKOKRecieveSyncedDatabaseEndConnection", host.heard());
    EXPECT_EQ(std::optional<int>(0), end.result);
    EXPECT_FALSE(end.delivered);
}

}  // namespace
