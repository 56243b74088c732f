/*
 * Keeps one service registered with the local Avahi daemon for as long as the publisher is
 * published. publish builds a poll and a client and starts the poll's thread; from then on Avahi's
 * callbacks drive the work. When the client runs, clientChanged calls addService, which fills an
 * entry group and commits it, and groupChanged receives the outcome. fail reports at most one
 * error per publish. withdraw stops the thread before it frees anything, since the callbacks use
 * the same members without a lock of their own.
 */
#include "BWAvahiPublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "FeException.h"
#include "FeLog.h"

namespace {

// The daemon is not running, or the system bus is unreachable: a machine without publication
// rather than a failed publication.
bool isUnavailable(int error)
{
    // Callers log a warning for these two and leave the failure handler alone; other errors go
    // through fail.
    return error == AVAHI_ERR_NO_DAEMON || error == AVAHI_ERR_DISCONNECTED;
}

}  // namespace

// withdraw returns at once when nothing is published, so an earlier withdraw does no harm here. It
// has to run while the members still exist, because callbacks reach them through the raw pointer.
BWAvahiPublisher::~BWAvahiPublisher() { withdraw(); }

void BWAvahiPublisher::publish(const std::string& type, uint16_t port, FailureHandler onFailure)
{
    // m_poll marks a publication in progress. A failure reported by a callback leaves it set, so
    // withdraw has to come before the next publish even then.
    FE_ASSERT(!m_poll, "the service is already being published");
    // Avahi names types without the trailing dot of the other service-discovery interfaces.
    m_type = (!type.empty() && type.back() == '.') ? type.substr(0, type.size() - 1) : type;
    m_port = port;
    m_onFailure = std::move(onFailure);
    // A new publish may report one failure of its own. m_name is not reset, so a name settled on
    // earlier is tried first.
    m_failed = false;

    m_poll = avahi_threaded_poll_new();
    if (!m_poll) {
        fail(AVAHI_ERR_NO_MEMORY);
        return;
    }
    // The poll thread is not running yet, so callbacks during avahi_client_new run here, unlocked.
    int error = 0;
    // A callback that runs inside this call finds m_client still null, which is why the handlers
    // work with the client they are given.
    AvahiClient* client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0),
                                           [](AvahiClient* c, AvahiClientState s, void* self) {
                                               clientChanged(c, int(s), self);
                                           },
                                           this, &error);
    if (!client) {
        // The poll goes before the error is reported, so the object is already back in its
        // unpublished state when the handler runs, here on the caller's thread.
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        if (isUnavailable(error)) {
            fe::logWarning(fe::format("sync: no service publication (%s); the server still serves its fixed port",
                                      avahi_strerror(error)));
        } else {
            fail(error);
        }
        return;
    }
    m_client = client;
    if (avahi_threaded_poll_start(m_poll) < 0) {
        // The client uses the poll and must go first. Freeing it also frees its entry group, so
        // that pointer is only cleared.
        avahi_client_free(m_client);
        m_client = nullptr;
        m_group = nullptr;
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        fail(AVAHI_ERR_OS);
    }
}

void BWAvahiPublisher::withdraw()
{
    // Must not be called on Avahi's thread, and so not from a failure handler running there: a
    // thread cannot join itself.
    if (!m_poll) return;
    // Joins Avahi's thread, so no callback runs after this point.
    avahi_threaded_poll_stop(m_poll);
    if (m_client) avahi_client_free(m_client);  // frees the entry group too
    m_client = nullptr;
    m_group = nullptr;
    avahi_threaded_poll_free(m_poll);
    m_poll = nullptr;
    m_onFailure = nullptr;
}

void BWAvahiPublisher::clientChanged(AvahiClient* client, int state, void* selfPointer)
{
    auto* self = static_cast<BWAvahiPublisher*>(selfPointer);
    switch (AvahiClientState(state)) {
    case AVAHI_CLIENT_S_RUNNING:
        if (!self->m_group) self->addService(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being (re)registered; the service follows once the client runs again.
        if (self->m_group) avahi_entry_group_reset(self->m_group);
        break;
    case AVAHI_CLIENT_FAILURE: {
        int error = avahi_client_errno(client);
        if (isUnavailable(error)) {
            fe::logWarning(fe::format("sync: service publication ended (%s); the server still serves its fixed port",
                                      avahi_strerror(error)));
        } else {
            self->fail(error);
        }
        break;
    }
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

void BWAvahiPublisher::groupChanged(AvahiEntryGroup* group, int state, void* selfPointer)
{
    auto* self = static_cast<BWAvahiPublisher*>(selfPointer);
    switch (AvahiEntryGroupState(state)) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        fe::logInfo(fe::format("sync: published \"%s\" as %s on port %u", self->m_name.c_str(), self->m_type.c_str(),
                               unsigned(self->m_port)));
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        // The name proved taken on the network after the commit. "Desk" becomes "Desk #2", then
        // "Desk #3", each going through addService again.
        char* other = avahi_alternative_service_name(self->m_name.c_str());
        self->m_name = other ? other : self->m_name;
        avahi_free(other);
        self->addService(avahi_entry_group_get_client(group));
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        self->fail(avahi_client_errno(avahi_entry_group_get_client(group)));
        break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

void BWAvahiPublisher::addService(AvahiClient* client)
{
    // After a reported failure no later callback tries again until the next publish.
    if (m_failed) return;
    if (!m_group) {
        m_group = avahi_entry_group_new(client,
                                        [](AvahiEntryGroup* g, AvahiEntryGroupState s, void* self) {
                                            groupChanged(g, int(s), self);
                                        },
                                        this);
        if (!m_group) {
            fail(avahi_client_errno(client));
            return;
        }
    }
    if (m_name.empty()) {
        const char* host = avahi_client_get_host_name(client);
        m_name = host ? host : "";
    }
    for (;;) {
        // Empties the group, so that neither a retry of this loop nor a call after a collision
        // adds a second entry beside the old one.
        avahi_entry_group_reset(m_group);
        int result = avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                                   m_name.c_str(), m_type.c_str(), nullptr, nullptr, m_port, nullptr);
        // The daemon refuses a name already registered on this machine right here, whereas a clash
        // with another machine arrives later in groupChanged.
        if (result == AVAHI_ERR_COLLISION) {
            char* other = avahi_alternative_service_name(m_name.c_str());
            if (!other) {
                fail(AVAHI_ERR_NO_MEMORY);
                return;
            }
            m_name = other;
            avahi_free(other);
            continue;
        }
        if (result < 0) {
            fail(result);
            return;
        }
        break;
    }
    // Commit only starts the registration; success, collision or failure comes through
    // groupChanged.
    int result = avahi_entry_group_commit(m_group);
    if (result < 0) fail(result);
}

void BWAvahiPublisher::fail(int error)
{
    if (m_failed) return;
    m_failed = true;
    fe::logError(fe::format("sync: the service could not be published: %s (%d)", avahi_strerror(error), error));
    if (m_onFailure) m_onFailure(error);
}
