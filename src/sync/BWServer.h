#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "BWExchange.h"
#include "BWServerSettings.h"
#include "BWServicePublisher.h"
#include "BWWorkFolder.h"
#include "SyncServerDelegate.h"

// The desktop end of the Wi-Fi sync: listens on a fixed TCP port and on a port the system picks
// (the one advertised as kServiceType), serves one handheld at a time (BWExchange), and hands the
// device's file to its delegate on the main thread.
//
// One server thread does all the network work: it polls both listeners, the exchange's socket and
// a wake-up descriptor, so that devices arriving during an exchange are accepted and closed at
// once, the delegate can take its time over a merge, and stop() ends it at any point. The
// inactivity time-out is measured on fe::clock().monotonic(); while a read or write is pending the
// thread looks at the clock at least every kClockTickMilliseconds, so an advanced test clock is
// noticed without real waiting.
//
// Owned by its creator (not a process-wide object); start and stop it from one thread, normally
// the main thread. The delegate is not owned and must outlive the server or be unset first.
class BWServer : private BWExchange::Host {
public:
    static constexpr const char* kServiceType = "_tallysync._tcp.";
    static constexpr const char* kTempFileName = "TellomarDatabase.db";
    static constexpr int kClockTickMilliseconds = 50;

    // `publisher` advertises the dynamic port; without one nothing is advertised.
    explicit BWServer(BWServerSettings settings = {}, std::unique_ptr<BWServicePublisher> publisher = nullptr);
    ~BWServer() override;
    BWServer(const BWServer&) = delete;
    BWServer& operator=(const BWServer&) = delete;

    void setDelegate(SyncServerDelegate* delegate);
    SyncServerDelegate* delegate() const;

    // Makes the work folder, opens the two listeners (a listener that cannot be opened is logged
    // and left out), publishes the dynamic port and starts the server thread. Once per server.
    // Throws fe::Exception (BWWorkFolder::kExceptionName) when the work folder cannot be made.
    void start();
    // Ends the server thread, cutting off a running exchange, withdraws the publication and closes
    // the listeners. Safe to call more than once, and from a delegate call.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // The ports listened on, 0 when that listener is not open. Valid after start().
    uint16_t staticPort() const { return m_staticPort; }
    uint16_t dynamicPort() const { return m_dynamicPort; }
    // The private work folder and, inside it, the device's database. Valid after start().
    std::string workFolder() const;
    std::string tempFilePath() const;

private:
    struct Shared;
    class Waker;
    struct Answer;
    struct AnswerOnDrop;

    int openListener(uint16_t port, uint16_t& boundPort, const char* role);
    void serve();
    void serveDevice(int socket);
    void turnAway(int listener);
    void postExchangeEnded(const BWExchangeEnd& end);

    BWExchange::Wait waitFor(int socket, short events) override;
    std::optional<int> requestMerge(const std::string& path) override;
    void deviceCancelled() override;

    BWServerSettings m_settings;
    std::unique_ptr<BWServicePublisher> m_publisher;
    std::shared_ptr<Shared> m_shared;  // shared with tasks posted to the main thread
    std::shared_ptr<Waker> m_waker;    // shared with replies that may outlive the server
    std::unique_ptr<BWWorkFolder> m_workFolder;
    int m_staticListener = -1;
    int m_dynamicListener = -1;
    uint16_t m_staticPort = 0;
    uint16_t m_dynamicPort = 0;
    std::atomic<bool> m_stopping{false};
    bool m_started = false;
    std::thread m_thread;
};
