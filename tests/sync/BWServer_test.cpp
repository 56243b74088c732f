/*
 * Runs the real server on loopback sockets against a simulated device and checks what both sides
 * saw. Three threads take part: the server's own, the device's, and the test's, which plays the
 * main thread. Delegate calls arrive through the main queue, so a test has to run that queue for
 * an exchange to get past its merge. The fixture starts the server and takes it down, and many
 * tests finish with a plain second exchange to show that the server is free again. Time-outs
 * follow a manual clock that moves when a test moves it.
 */
#include "BWServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "FeLog.h"
#include "SyncTestSupport.h"

using namespace synctest;

namespace {

// Keeps what the server asked of it, so tests can fail the publication by hand.
class FakePublisher : public BWServicePublisher {
public:
    // Shared between the test and the publisher, because the server takes ownership of the
    // publisher. The test can still read the record, and call the failure handler, after handing
    // the publisher over.
    struct Record {
        std::string type;
        uint16_t port = 0;
        FailureHandler onFailure;
        int publishCalls = 0;
        bool withdrawn = false;
    };
    explicit FakePublisher(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    void publish(const std::string& type, uint16_t port, FailureHandler onFailure) override
    {
        m_record->type = type;
        m_record->port = port;
        // Kept instead of called, so the test decides when the publication fails, how often and on
        // which thread.
        m_record->onFailure = std::move(onFailure);
        ++m_record->publishCalls;
    }
    void withdraw() override { m_record->withdrawn = true; }

private:
    std::shared_ptr<Record> m_record;
};

class BWServerTest : public ::testing::Test {
protected:
    // The server's time-out runs on this clock, so no exchange here ends because real time passed.
    fe::ScopedManualClock clock;
    FakeDelegate delegate;
    // Declared after the clock and the delegate, so it would be destroyed before them even without
    // TearDown.
    std::unique_ptr<BWServer> server;

    void SetUp() override
    {
        // The test's thread has to count as the main thread before a server starts. Clearing the
        // queue drops work that an earlier test left behind.
        fe::markMainThread();
        fe::MainQueue::clear();
    }
    void TearDown() override
    {
        // The server goes first: clearing the queue afterwards also removes what it posted while
        // shutting down, which would otherwise run in a later test.
        server.reset();
        fe::MainQueue::clear();
    }

    void startServer(BWServerSettings settings = loopbackSettings(),
                     std::unique_ptr<BWServicePublisher> publisher = nullptr)
    {
        server = std::make_unique<BWServer>(std::move(settings), std::move(publisher));
        server->setDelegate(&delegate);
        server->start();
        // A port of 0 means that its listener could not be opened. A failed ASSERT leaves just
        // this helper, and the calling test carries on.
        ASSERT_NE(0, server->staticPort());
        ASSERT_NE(0, server->dynamicPort());
    }

    Sim::Options device(std::vector<uint8_t> database) { return deviceFor(server->staticPort(), std::move(database)); }

    // A plain exchange that must go through: the server is serving again.
    void expectNextDeviceServed()
    {
        SCOPED_TRACE("the next device");
        // The delegate's result and handler are put aside for a plain exchange and restored at the
        // end, so a loop over rows can call this between them. The exchange still adds to the
        // delegate's events and ends, so callers check their own values first.
        int before = delegate.result;
        delegate.result = 0;
        auto onDatabase = std::move(delegate.onDatabase);
        // A moved-from std::function may still hold something, so it is emptied explicitly.
        // Without a handler the delegate answers with its result and leaves the file as received,
        // which is why the same bytes come back.
        delegate.onDatabase = nullptr;
        std::vector<uint8_t> file = patternBytes(5000, 11);
        Sim::Outcome outcome = runDevice(delegate, device(file));
        EXPECT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
        EXPECT_EQ(file, outcome.received);
        delegate.result = before;
        delegate.onDatabase = std::move(onDatabase);
    }

    // Moves the test clock on until the exchange has ended, giving the server thread a moment of
    // real time after each step to look at the clock.
    void advanceUntil(const std::function<bool()>& done)
    {
        // One step is not enough, since the server may begin its wait just after the clock moved
        // and then count from the new time. The limit of 200 steps turns a server that does not
        // time out into a failure instead of a hang.
        for (int step = 0; step < 200 && !done(); ++step) {
            // One second more than the 120 second time-out, so a single step ends a wait that has
            // already begun.
            clock.advance(121);
            fe::MainQueue::runUntil(done, 0.05);
        }
        ASSERT_TRUE(done());
    }
};

TEST_F(BWServerTest, ReceivesTheDeviceFileAndSendsTheMergedFileBack)
{
    startServer();
    // 4097 is one byte more than a chunk, so both directions need a full chunk and a chunk of one
    // byte. The merged file has the same length but another pattern, so sending the upload back
    // unchanged would be noticed.
    std::vector<uint8_t> sent = patternBytes(4097);
    std::vector<uint8_t> merged = patternBytes(4097, 9);
    delegate.onDatabase = [&](const std::string& path, BWMergeReply reply) {
        writeFile(path, merged);
        reply.complete(0);
    };

    Sim::Outcome outcome = runDevice(delegate, device(sent));

    ASSERT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    EXPECT_EQ(sent, delegate.received);
    EXPECT_EQ(merged, outcome.received);
    // "S:" marks what the server said and "D:" what the device said. The strict alternation is the
    // protocol: neither side sends its next piece before the other has answered.
    EXPECT_EQ((std::vector<std::string>{"S: SendiPhoneDatabase", "D: FileSend", "S: OK", "D: 4097", "S: OK",
                                        "D: <4096 bytes>", "S: OK", "D: <1 bytes>", "S: OK", "D: OK",
                                        "S: RecieveSyncedDatabase", "D: FileSend", "S: 4097", "D: OK",
                                        "S: <4096 bytes>", "D: OK", "S: <1 bytes>", "D: OK", "S: EndConnection",
                                        "S: <end>"}),
              outcome.transcript);
    EXPECT_EQ("connection database ended", delegate.eventText());
    // Fatal, because the next lines read the first element.
    ASSERT_EQ(1u, delegate.ends.size());
    EXPECT_EQ(std::optional<int>(0), delegate.ends[0].result);
    EXPECT_TRUE(delegate.ends[0].delivered);
}

TEST_F(BWServerTest, KeepsTheDeviceFileInAPrivateFolder)
{
    startServer();
    std::string folder = server->workFolder();
    // Read inside the handler because the file is gone once the exchange has ended. Starting at 0
    // makes a failed stat show up as a wrong mode.
    unsigned fileMode = 0;
    delegate.onDatabase = [&](const std::string& path, BWMergeReply reply) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) fileMode = info.st_mode & 0777;
        reply.complete(0);
    };
    Sim::Outcome outcome = runDevice(delegate, device(patternBytes(100)));
    ASSERT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;

    EXPECT_EQ(folder + "/TellomarDatabase.db", delegate.receivedPath);
    EXPECT_EQ(0600u, fileMode);
    struct stat info {};
    ASSERT_EQ(0, ::stat(folder.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
    // Nothing of the device's stays after its exchange, nor the folder after the server.
    EXPECT_FALSE(std::filesystem::exists(delegate.receivedPath));
    // The folder's name was copied at the start, since the server that knows it is destroyed here.
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(BWServerTest, RefusesToWriteThroughALinkInTheWorkFolder)
{
    startServer();
    // Lies beside the work folder rather than in it, so the server's own cleanup does not cover it
    // and the test removes it at the end.
    std::string outside = server->workFolder() + "-outside";
    writeFile(outside, patternBytes(10));
    // The link takes the name of the upload file before the device connects. If the server
    // followed it, the 100 uploaded bytes would replace the 10 outside.
    ASSERT_EQ(0, ::symlink(outside.c_str(), server->tempFilePath().c_str()));

    Sim::Outcome outcome = runDevice(delegate, device(patternBytes(100)));

    EXPECT_EQ(Sim::Ending::ServerClosed, outcome.ending);
    EXPECT_EQ("connection ended", delegate.eventText());
    EXPECT_EQ(patternBytes(10), readFile(outside));
    std::filesystem::remove(outside);
}

TEST_F(BWServerTest, SplitsFilesAtChunkBoundaries)
{
    struct Case {
        const char* name;
        size_t size;
        int result;
        std::vector<std::string> chunks;
    };
    // An empty file has no chunk at all, 4096 bytes make exactly one with no empty chunk after it,
    // and 8193 is 2 * 4096 + 1. The middle row answers 4, a result that sends the file back just
    // as 0 does.
    const Case cases[] = {
        {"empty", 0, 0, {}},
        {"one whole chunk", 4096, 4, {"D: <4096 bytes>"}},
        {"two chunks and a byte", 8193, 0, {"D: <4096 bytes>", "D: <4096 bytes>", "D: <1 bytes>"}},
    };
    startServer();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        delegate.result = row.result;
        std::vector<uint8_t> file = patternBytes(row.size);
        Sim::Outcome outcome = runDevice(delegate, device(file));
        ASSERT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
        EXPECT_EQ(file, delegate.received);
        EXPECT_EQ(file, outcome.received);
        // Keeps the device's data lines, which show how the upload was split; the way back is
        // covered by comparing the received bytes.
        std::vector<std::string> chunks;
        for (const auto& line : outcome.transcript)
            if (line.rfind("D: <", 0) == 0) chunks.push_back(line);
        EXPECT_EQ(row.chunks, chunks);
        // Ends pile up over the rows, so the last one belongs to this row.
        EXPECT_EQ(std::optional<int>(row.result), delegate.ends.back().result);
        EXPECT_TRUE(delegate.ends.back().delivered);
    }
}

TEST_F(BWServerTest, DeviceMayCancelAtEitherQuestion)
{
    struct Case {
        Sim::Point point;
        const char* events;
        std::optional<int> result;
    };
    // At the first question nothing has been merged, so there is no result. At the second the
    // merge has already answered 0, and that is kept although the file is not delivered.
    const Case cases[] = {
        {Sim::Point::FirstQuestion, "connection cancelled ended", std::nullopt},
        {Sim::Point::SecondQuestion, "connection database cancelled ended", 0},
    };
    startServer();
    for (const Case& row : cases) {
        SCOPED_TRACE(Sim::pointName(row.point));
        // Events are kept across exchanges, so without this the second row would also see those of
        // the first.
        delegate.events.clear();
        Sim::Options options = device(patternBytes(300));
        options.cancelAt = row.point;
        Sim::Outcome outcome = runDevice(delegate, options);
        ASSERT_EQ(Sim::Ending::Cancelled, outcome.ending) << outcome.message;
        EXPECT_EQ((std::vector<std::string>{"D: SyncHasToStop", "S: EndConnection", "S: <end>"}),
                  tailFrom(outcome.transcript, "D: SyncHasToStop"));
        EXPECT_EQ(row.events, delegate.eventText());
        EXPECT_EQ(row.result, delegate.ends.back().result);
        EXPECT_FALSE(delegate.ends.back().delivered);
    }
}

TEST_F(BWServerTest, MissingMergedFileIsAnsweredWithEndConnection)
{
    startServer();
    delegate.onDatabase = [](const std::string& path, BWMergeReply reply) {
        // The server asks the second question before it misses the file, so the device has already
        // said "FileSend" when it gets "EndConnection" instead of a size.
        std::remove(path.c_str());
        reply.complete(0);
    };
    Sim::Outcome outcome = runDevice(delegate, device(patternBytes(300)));

    ASSERT_EQ(Sim::Ending::NothingSentBack, outcome.ending) << outcome.message;
    EXPECT_EQ((std::vector<std::string>{"S: RecieveSyncedDatabase", "D: FileSend", "S: EndConnection", "S: <end>"}),
              tailFrom(outcome.transcript, "S: RecieveSyncedDatabase"));
    EXPECT_EQ(std::optional<int>(0), delegate.ends.back().result);
    EXPECT_FALSE(delegate.ends.back().delivered);
}

TEST_F(BWServerTest, FailedMergeSendsItsCodeAfterEachReply)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&, BWMergeReply)> answer;
        int result;
        const char* code;
    };
    // Result -1 is sent as "00000001" and -2 as "00000007". An exception from the delegate and a
    // reply that is destroyed unanswered both count as -1, so a broken handler cannot leave the
    // device waiting. Once a reply has been completed, a second call changes nothing.
    const Case cases[] = {
        {"different passwords", [](const std::string&, BWMergeReply r) { r.complete(-1); }, -1, "00000001"},
        {"not a database", [](const std::string&, BWMergeReply r) { r.complete(-2); }, -2, "00000007"},
        {"delegate throws", [](const std::string&, BWMergeReply) { throw std::runtime_error("merge broke"); }, -1,
         "00000001"},
        {"reply dropped", [](const std::string&, BWMergeReply) {}, -1, "00000001"},
        {"first answer wins", [](const std::string&, BWMergeReply r) { r.complete(-2); r.complete(0); }, -2,
         "00000007"},
    };
    startServer();
    fe::LogCapture quiet;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        delegate.onDatabase = row.answer;
        Sim::Outcome outcome = runDevice(delegate, device(patternBytes(300)));
        ASSERT_EQ(Sim::Ending::Failed, outcome.ending) << outcome.message;
        EXPECT_EQ(row.code, outcome.failureCode);
        // The device acknowledges the word and the code separately, and "EndConnection" follows
        // the second "OK".
        EXPECT_EQ((std::vector<std::string>{"S: SyncFailed", "D: OK", std::string("S: ") + row.code, "D: OK",
                                            "S: EndConnection", "S: <end>"}),
                  tailFrom(outcome.transcript, "S: SyncFailed"));
        EXPECT_EQ(std::optional<int>(row.result), delegate.ends.back().result);
        EXPECT_FALSE(delegate.ends.back().delivered);
    }
}

TEST_F(BWServerTest, UnknownResultEndsWithoutAWord)
{
    startServer();
    // 3 stands for neither a file to send back nor a failure to report: the server closes after
    // the upload's last acknowledgement, yet still passes the number on to the delegate.
    delegate.result = 3;
    Sim::Outcome outcome = runDevice(delegate, device(patternBytes(300)));
    EXPECT_EQ(Sim::Ending::ServerClosed, outcome.ending);
    EXPECT_EQ("D: OK", tailFrom(outcome.transcript, "D: OK").front());
    EXPECT_EQ("S: <end>", outcome.transcript.back());
    EXPECT_EQ(std::optional<int>(3), delegate.ends.back().result);
    expectNextDeviceServed();
}

TEST_F(BWServerTest, TurnsNewcomersAwayWhileTheMergeIsPending)
{
    startServer();
    BWMergeReply pending;
    // Storing the reply keeps it alive, so the exchange stays in its merge until the test
    // completes it.
    delegate.onDatabase = [&](const std::string&, BWMergeReply reply) { pending = reply; };
    std::vector<uint8_t> file = patternBytes(6000);

    std::atomic<bool> done{false};
    Sim::Outcome outcome;
    // The device needs a thread of its own because this one has to run the main queue. The outcome
    // is a plain object, so it is read after the join. The nudge wakes the queue, which would
    // otherwise not notice that the flag has changed.
    std::thread first([&] {
        outcome = Sim(device(file)).run();
        done = true;
        nudgeMainQueue();
    });
    // Received bytes show that the upload is over and the delegate has been asked, so the merge is
    // now pending.
    ASSERT_TRUE(fe::MainQueue::runUntil([&] { return !delegate.received.empty(); }));

    // Both ports: the merge waits on the main thread, and the server thread still answers.
    for (uint16_t port : {server->staticPort(), server->dynamicPort()}) {
        SCOPED_TRACE(port);
        int second = connectTo(port);
        ASSERT_GE(second, 0);
        // The connection itself succeeds, and then the server closes it without a word. An end of
        // file is therefore the sign of being turned away.
        EXPECT_TRUE(readsEndOfFile(second));
        ::close(second);
    }
    // The two newcomers cause no events; the delegate hears just about the first device.
    EXPECT_EQ("connection database", delegate.eventText());

    pending.complete(0);
    pending = BWMergeReply();
    // The device may finish before the delegate's last call has run, so both are awaited.
    ASSERT_TRUE(fe::MainQueue::runUntil([&] { return done.load() && delegate.ends.size() == 1; }));
    first.join();
    EXPECT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    EXPECT_EQ(file, outcome.received);
    EXPECT_EQ("connection database ended", delegate.eventText());
    expectNextDeviceServed();
}

TEST_F(BWServerTest, TurnsNewcomersAwayWhileWaitingForTheDevice)
{
    startServer();
    std::atomic<int> turnedAway{0};
    Sim::Options options = device(patternBytes(300));
    uint16_t ports[] = {server->staticPort(), server->dynamicPort()};
    // Runs on the device's side when the second question has arrived, so the server is waiting for
    // an answer on the first connection and must still take care of new ones.
    options.onPoint = [&](Sim::Point point) {
        if (point != Sim::Point::SecondQuestion) return;
        for (uint16_t port : ports) {
            int second = connectTo(port);
            if (second >= 0 && readsEndOfFile(second)) ++turnedAway;
            ::close(second);
        }
    };
    Sim::Outcome outcome = runDevice(delegate, options);
    EXPECT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    // One newcomer for each port. The counter is atomic because it is raised by the device's code
    // and read by the test.
    EXPECT_EQ(2, turnedAway.load());
    EXPECT_EQ(1u, delegate.ends.size());
    expectNextDeviceServed();
}

TEST_F(BWServerTest, DropsEndTheExchangeAndTheNextDeviceIsServed)
{
    struct Case {
        Sim::Point point;
        std::optional<int> result;
        const char* events;
    };
    // The first three points lie before the merge, so there is neither a "database" event nor a
    // result. The last three lie after it, and the result 0 stays even though the file did not get
    // through.
    const Case cases[] = {
        {Sim::Point::FirstQuestion, std::nullopt, "connection ended"},
        {Sim::Point::Chunk, std::nullopt, "connection ended"},
        {Sim::Point::FinalAck, std::nullopt, "connection ended"},
        {Sim::Point::SecondQuestion, 0, "connection database ended"},
        {Sim::Point::DownloadSize, 0, "connection database ended"},
        {Sim::Point::DownloadChunk, 0, "connection database ended"},
    };
    startServer();
    for (const Case& row : cases) {
        SCOPED_TRACE(Sim::pointName(row.point));
        delegate.events.clear();
        // 10000 bytes make three chunks, of 4096, 4096 and 1808 bytes, so a drop at a chunk leaves
        // the upload incomplete.
        Sim::Options options = device(patternBytes(10000));
        options.dropAt = row.point;
        Sim::Outcome outcome = runDevice(delegate, options);
        ASSERT_EQ(Sim::Ending::Dropped, outcome.ending) << outcome.message;
        EXPECT_EQ(row.events, delegate.eventText());
        EXPECT_EQ(row.result, delegate.ends.back().result);
        EXPECT_FALSE(delegate.ends.back().delivered);
        // Not even a partial file stays behind.
        EXPECT_FALSE(std::filesystem::exists(server->tempFilePath()));
        expectNextDeviceServed();
    }
}

TEST_F(BWServerTest, FileAboveTheLimitEndsWithoutAMerge)
{
    BWServerSettings settings = loopbackSettings();
    settings.maxFileSize = 5000;
    startServer(settings);

    // One byte more than the limit of 5000.
    Sim::Outcome outcome = runDevice(delegate, device(patternBytes(5001)));

    EXPECT_EQ(Sim::Ending::ServerClosed, outcome.ending);
    // The last line is the server's end, so the one before it shows that the size was the last
    // thing said and got no reply.
    EXPECT_EQ("D: 5001", outcome.transcript[outcome.transcript.size() - 2]);
    EXPECT_EQ("connection ended", delegate.eventText());
    EXPECT_FALSE(delegate.ends.back().result);
    expectNextDeviceServed();
}

TEST_F(BWServerTest, StalledDeviceEndsAtTheTimeOut)
{
    struct Case {
        Sim::Point point;
        std::optional<int> result;
    };
    const Case cases[] = {
        {Sim::Point::FirstQuestion, std::nullopt},
        {Sim::Point::Chunk, std::nullopt},
        {Sim::Point::DownloadChunk, 0},
    };
    startServer();
    for (const Case& row : cases) {
        SCOPED_TRACE(Sim::pointName(row.point));
        // Earlier rows and their follow-up exchanges have left ends behind, so the wait below
        // needs a new one rather than just any.
        size_t endsBefore = delegate.ends.size();
        std::atomic<bool> stalled{false};
        std::atomic<bool> done{false};
        Sim::Options options = device(patternBytes(10000));
        options.stallAt = row.point;
        options.onPoint = [&](Sim::Point point) {
            // The device reports other points on its way as well; just the one where it stalls may
            // release the test.
            if (point != row.point) return;
            stalled = true;
            nudgeMainQueue();
        };
        Sim::Outcome outcome;
        std::thread stalling([&] {
            outcome = Sim(options).run();
            done = true;
            nudgeMainQueue();
        });
        // The clock stands still until the device has reached its point, so the exchange cannot
        // time out earlier and end with a different result.
        ASSERT_TRUE(fe::MainQueue::runUntil([&] { return stalled.load(); }));
        // Only the test clock ends the stall: a server timing itself on real time would wait
        // its 120 s here and fail the loop's limit.
        advanceUntil([&] { return done.load() && delegate.ends.size() > endsBefore; });
        stalling.join();
        EXPECT_EQ(Sim::Ending::Stalled, outcome.ending) << outcome.message;
        EXPECT_EQ(row.result, delegate.ends.back().result);
        EXPECT_FALSE(delegate.ends.back().delivered);
        expectNextDeviceServed();
    }
}

TEST_F(BWServerTest, StopCutsOffAPendingMerge)
{
    startServer();
    BWMergeReply pending;
    delegate.onDatabase = [&](const std::string&, BWMergeReply reply) { pending = reply; };
    std::atomic<bool> done{false};
    Sim::Outcome outcome;
    // This local name hides the fixture's device() helper, hence the direct call of deviceFor()
    // inside.
    std::thread device([&] {
        outcome = Sim(deviceFor(server->staticPort(), patternBytes(100))).run();
        done = true;
    });
    ASSERT_TRUE(fe::MainQueue::runUntil([&] { return !delegate.received.empty(); }));

    // Called from the main thread while the merge is waiting for that same thread. The server must
    // give up the merge without the queue being run, or this call would block forever.
    server->stop();
    device.join();
    EXPECT_EQ(Sim::Ending::ServerClosed, outcome.ending);
    pending.complete(0);  // too late, and harmless
    // The final "ended" event is still in the queue after stop() and is delivered here. The late 0
    // does not become the result.
    fe::MainQueue::runPending();
    EXPECT_EQ("connection database ended", delegate.eventText());
    EXPECT_FALSE(delegate.ends.back().result);
}

TEST_F(BWServerTest, PublishesTheAdvertisedPortAndReportsAFailureOnce)
{
    auto record = std::make_shared<FakePublisher::Record>();
    startServer(loopbackSettings(), std::make_unique<FakePublisher>(record));
    EXPECT_EQ(1, record->publishCalls);
    EXPECT_EQ("_tallysync._tcp.", record->type);
    // The port announced is the dynamic one; the static port is for devices that are given the
    // address by hand.
    EXPECT_EQ(server->dynamicPort(), record->port);

    // Failures come from the publisher's own thread.
    std::thread([&] {
        record->onFailure(-8);
        record->onFailure(-8);
    }).join();
    // The handler was called on another thread, so its report reaches the delegate when the main
    // queue runs. The join above makes sure both calls are over, and two failures must give one
    // report.
    fe::MainQueue::runPending();
    EXPECT_EQ(std::vector<int>{-8}, delegate.publicationFailures);

    Sim::Outcome outcome = runDevice(delegate, deviceFor(server->dynamicPort(), patternBytes(100)));
    EXPECT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
    server->stop();
    // The record can still be read here because the test holds a share of it, whatever the server
    // does with its publisher.
    EXPECT_TRUE(record->withdrawn);
}

TEST_F(BWServerTest, PortInUseIsLoggedAndTheOtherPortServes)
{
    startServer();
    BWServerSettings taken = loopbackSettings();
    // The first server keeps listening on this port, so the second one's bind must fail.
    // startServer() cannot be used for the second, as it insists on both ports.
    taken.staticPort = server->staticPort();
    FakeDelegate other;
    BWServer second(taken);
    second.setDelegate(&other);
    {
        fe::LogCapture log;
        second.start();
        EXPECT_TRUE(log.contains("bind: Address already in use"));
    }
    // 0 reports the listener that failed; start() still opens the other one, and that serves a
    // whole exchange.
    EXPECT_EQ(0, second.staticPort());
    ASSERT_NE(0, second.dynamicPort());
    Sim::Outcome outcome = runDevice(other, deviceFor(second.dynamicPort(), patternBytes(100)));
    EXPECT_EQ(Sim::Ending::Merged, outcome.ending) << outcome.message;
}

// The exact bytes, read and written by a client that knows nothing but the byte sequence.
TEST_F(BWServerTest, SpeaksTheHandheldsBytesExactly)
{
    startServer();
    delegate.onDatabase = [](const std::string& path, BWMergeReply reply) {
        writeFile(path, {'m', 'e', 'r', 'g', 'e', 'd'});
        reply.complete(0);
    };
    std::string heard;
    std::atomic<bool> done{false};
    std::thread client([&] {
        int fd = connectTo(server->staticPort());
        auto hear = [&](size_t length) {
            std::string part(length, '\0');
            size_t have = 0;
            // TCP may deliver a message in parts, so reading goes on until the length is reached.
            // On end of file or an error the part stays short, and the comparison at the end shows
            // where the dialogue broke off.
            while (have < length) {
                ssize_t n = ::recv(fd, part.data() + have, length - have, 0);
                if (n <= 0) break;
                have += size_t(n);
            }
            heard += "<" + part.substr(0, have) + ">";
        };
        // MSG_NOSIGNAL turns writing to a closed connection into an error; a SIGPIPE would end the
        // whole test program.
        auto say = [&](const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); };
        // The lengths are those of the expected words: 18 for the first question, 2 for an "OK",
        // 21 for the second question, 1 for the digit "6", 6 for "merged" and 13 for
        // "EndConnection".
        hear(18);
        say("FileSend");
        hear(2);
        say("5");
        hear(2);
        say("hello");
        hear(2);
        say("OK");
        hear(21);
        say("FileSend");
        hear(1);
        say("OK");
        hear(6);
        say("OK");
        hear(13);
        char extra;
        // One more read must find the connection closed, so an extra byte after "EndConnection"
        // would be seen as "<more>".
        heard += ::recv(fd, &extra, 1, 0) == 0 ? "<eof>" : "<more>";
        ::close(fd);
        done = true;
        nudgeMainQueue();
    });
    ASSERT_TRUE(fe::MainQueue::runUntil([&] { return done.load() && delegate.ends.size() == 1; }));
    client.join();
    EXPECT_EQ("<SendiPhoneDatabase><OK><OK><OK><RecieveSyncedDatabase><6><merged><EndConnection><eof>", heard);
    EXPECT_EQ((std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}), delegate.received);
}

}  // namespace
