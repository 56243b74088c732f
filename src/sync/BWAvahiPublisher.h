#pragma once

#include <string>

#include "BWServicePublisher.h"

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

// Publishes the service through the Avahi daemon, over the system bus, with Avahi's threaded poll.
// Avahi's callbacks run on its own thread; the failure handler is called from there. IPv4 only,
// since the server listens on IPv4 only. A name taken by another machine is replaced by Avahi's
// alternative name, again and again until one is free.
//
// Without the daemon or the system bus, publish logs one line and returns; nothing is reported as
// a failure and the server goes on serving its fixed port. Not copyable.
class BWAvahiPublisher : public BWServicePublisher {
public:
    BWAvahiPublisher() = default;
    ~BWAvahiPublisher() override;
    BWAvahiPublisher(const BWAvahiPublisher&) = delete;
    BWAvahiPublisher& operator=(const BWAvahiPublisher&) = delete;

    void publish(const std::string& type, uint16_t port, FailureHandler onFailure) override;
    void withdraw() override;

private:
    static void clientChanged(AvahiClient* client, int state, void* self);
    static void groupChanged(AvahiEntryGroup* group, int state, void* self);
    void addService(AvahiClient* client);
    void fail(int error);

    AvahiThreadedPoll* m_poll = nullptr;
    AvahiClient* m_client = nullptr;
    AvahiEntryGroup* m_group = nullptr;
    std::string m_type;
    std::string m_name;
    uint16_t m_port = 0;
    FailureHandler m_onFailure;
    bool m_failed = false;
};
