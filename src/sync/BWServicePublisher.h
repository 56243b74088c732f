#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Advertises the server's dynamic port on the local network. The Avahi implementation is the
// real one; tests use a fake. Owned by the BWServer, called from the thread that starts and stops
// the server.
class BWServicePublisher {
public:
    // Receives the service-discovery library's error number of a real failure.
    using FailureHandler = std::function<void(int error)>;

    virtual ~BWServicePublisher() = default;

    // Starts advertising `type` (written with its trailing dot, "_tallysync._tcp.") on `port`
    // under the machine's default service name, and returns without waiting for the outcome.
    // `onFailure` may be called from any thread, also before publish returns. A machine that has
    // no publication service at all (no daemon, no system bus) is logged once and not reported.
    virtual void publish(const std::string& type, uint16_t port, FailureHandler onFailure) = 0;

    // Withdraws the advertisement; no call to the failure handler follows its return.
    virtual void withdraw() = 0;
};
