#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BWServer.h"
#include "FeDate.h"
#include "FeMainQueue.h"
#include "FeThread.h"
#include "HandheldSimulator.h"

namespace synctest {

using Sim = HandheldSimulator;

inline std::vector<uint8_t> patternBytes(size_t size, uint8_t seed = 3)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 7 + seed) % 251);
    return bytes;
}

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Records what the server tells it, on the main thread, and answers the merge with `result`
// unless `onDatabase` takes over.
class FakeDelegate : public SyncServerDelegate {
public:
    std::vector<std::string> events;
    std::vector<BWExchangeEnd> ends;
    std::vector<int> publicationFailures;
    std::vector<uint8_t> received;  // the device's file as the merge found it
    std::string receivedPath;
    int result = 0;
    std::function<void(const std::string& path, BWMergeReply reply)> onDatabase;

    void connectionReceived() override { events.push_back("connection"); }
    void databaseReceived(const std::string& path, BWMergeReply reply) override
    {
        events.push_back("database");
        receivedPath = path;
        received = readFile(path);
        if (onDatabase)
            onDatabase(path, reply);
        else
            reply.complete(result);
    }
    void SyncHasCancelled() override { events.push_back("cancelled"); }
    void exchangeEnded(const BWExchangeEnd& end) override
    {
        events.push_back("ended");
        ends.push_back(end);
    }
    void publicationFailed(int error) override { publicationFailures.push_back(error); }

    std::string eventText() const
    {
        std::string text;
        for (const auto& event : events) text += (text.empty() ? "" : " ") + event;
        return text;
    }
};

inline BWServerSettings loopbackSettings()
{
    BWServerSettings settings;
    settings.address = "127.0.0.1";
    settings.staticPort = 0;
    return settings;
}

// Wakes a main-queue pump that waits for work done on another thread.
inline void nudgeMainQueue()
{
    fe::MainQueue::post([] {});
}

// Runs one simulated device on its own thread while this thread serves the main queue, until the
// device is done and the server has told the delegate that the exchange ended.
inline Sim::Outcome runDevice(FakeDelegate& delegate, Sim::Options options)
{
    std::atomic<bool> done{false};
    Sim::Outcome outcome;
    size_t endsBefore = delegate.ends.size();
    std::thread device([&] {
        outcome = Sim(options).run();
        done = true;
        nudgeMainQueue();
    });
    bool ended = fe::MainQueue::runUntil([&] { return done.load() && delegate.ends.size() > endsBefore; });
    device.join();
    EXPECT_TRUE(ended) << "the exchange did not end; device ended " << Sim::endingName(outcome.ending) << ": "
                       << outcome.message;
    return outcome;
}

inline Sim::Options deviceFor(uint16_t port, std::vector<uint8_t> database)
{
    Sim::Options options;
    options.host = "127.0.0.1";
    options.port = port;
    options.database = std::move(database);
    options.timeoutSeconds = 20;
    return options;
}

// The transcript from its first line equal to `from` to the end.
inline std::vector<std::string> tailFrom(const std::vector<std::string>& transcript, const std::string& from)
{
    for (size_t i = transcript.size(); i-- > 0;)
        if (transcript[i] == from) return std::vector<std::string>(transcript.begin() + long(i), transcript.end());
    return {};
}

inline int connectTo(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the peer closes the connection without sending anything (a safety limit of real
// time keeps a broken server from hanging the test).
inline bool readsEndOfFile(int fd)
{
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) == 0;
}

}  // namespace synctest
