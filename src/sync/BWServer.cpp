/*
 * Listens for handhelds on a fixed and an advertised port and runs one exchange at a time on a
 * thread of its own. start() opens the listeners and launches serve(), which passes each accepted
 * socket to serveDevice(); there a BWExchange runs with this server as its host and does its
 * waiting through waitFor(). Delegate calls are posted to the main thread with a copy of the
 * shared state. Answers come back through an Answer, whose waker interrupts the server thread's
 * poll, as stop() does too.
 */
#include "BWServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "FeDate.h"
#include "FeException.h"
#include "FeLog.h"
#include "FeMainQueue.h"

// What the tasks posted to the main thread need of the server. They may run after the server is
// gone (the queue is pumped by someone else), so they hold this rather than the server.
struct BWServer::Shared {
    mutable std::mutex mutex;
    SyncServerDelegate* delegate = nullptr;
    std::atomic<bool> publicationFailureReported{false};

    SyncServerDelegate* current() const
    {
        // The lock is released before the caller uses the pointer, so a delegate may call
        // setDelegate() from inside one of its own calls without a deadlock.
        std::lock_guard guard(mutex);
        return delegate;
    }
};

// An eventfd that wakes the server thread's poll: for the stop, and for the main thread's answers.
class BWServer::Waker {
public:
    Waker() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (m_fd < 0)
            throw fe::Exception(BWWorkFolder::kExceptionName, fe::format("eventfd: %s", std::strerror(errno)));
    }
    ~Waker() { ::close(m_fd); }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    int fd() const { return m_fd; }
    void wake() const
    {
        // An eventfd takes eight-byte integers and adds them up. Several wakes can therefore be
        // cleared by one drain(), and a woken thread has to look at the flags rather than count
        // wakes.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
    }
    void drain() const
    {
        // The descriptor is non-blocking, so draining with nothing pending returns at once.
        uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(m_fd, &count, sizeof count);
    }

private:
    int m_fd;
};

// A main-thread answer the server thread waits for.
struct BWServer::Answer {
    explicit Answer(std::shared_ptr<Waker> w) : waker(std::move(w)) {}
    void set(int value)
    {
        // The result is stored before the flag, so a thread that sees `done` set also sees the
        // result.
        result.store(value);
        done.store(true);
        waker->wake();
    }
    std::shared_ptr<Waker> waker;
    std::atomic<bool> done{false};
    std::atomic<int> result{0};
};

// Sets its answer when the task that holds it is destroyed, whether the task ran or was dropped.
struct BWServer::AnswerOnDrop {
    std::shared_ptr<Answer> answer;
    ~AnswerOnDrop() { answer->set(0); }
};

BWServer::BWServer(BWServerSettings settings, std::unique_ptr<BWServicePublisher> publisher)
    : m_settings(std::move(settings)),
      m_publisher(std::move(publisher)),
      m_shared(std::make_shared<Shared>()),
      m_waker(std::make_shared<Waker>())
{
}

BWServer::~BWServer()
{
    // The thread is joined before the delegate is cleared. Tasks still queued hold the shared
    // state, find no delegate and do nothing.
    stop();
    setDelegate(nullptr);
}

void BWServer::setDelegate(SyncServerDelegate* delegate)
{
    std::lock_guard guard(m_shared->mutex);
    m_shared->delegate = delegate;
}

SyncServerDelegate* BWServer::delegate() const { return m_shared->current(); }

std::string BWServer::workFolder() const { return m_workFolder ? m_workFolder->path() : std::string(); }

std::string BWServer::tempFilePath() const
{
    return m_workFolder ? m_workFolder->path() + "/" + kTempFileName : std::string();
}

void BWServer::start()
{
    // stop() does not reset this flag, so a server object can be started only once, even after it
    // was stopped.
    FE_ASSERT(!m_started, "the sync server was already started");
    m_started = true;
    m_workFolder = std::make_unique<BWWorkFolder>(m_settings.workFolderParent);

    m_staticListener = openListener(m_settings.staticPort, m_staticPort, "fixed");
    // Port 0 lets the system choose a free port; openListener() reports the chosen one in
    // m_dynamicPort, and 0 there means that there is nothing to publish.
    m_dynamicListener = openListener(0, m_dynamicPort, "advertised");
    if (m_staticListener < 0 && m_dynamicListener < 0)
        fe::logError("sync: no port could be opened; handhelds cannot sync with this machine");

    if (m_publisher && m_dynamicPort != 0) {
        m_publisher->publish(kServiceType, m_dynamicPort, [shared = m_shared](int error) {
            // exchange() returns the previous value, so only the first failure gets through,
            // whichever thread reports it.
            if (shared->publicationFailureReported.exchange(true)) return;
            fe::MainQueue::post([shared, error] {
                if (SyncServerDelegate* delegate = shared->current()) delegate->publicationFailed(error);
            });
        });
    }
    // The thread starts last because it reads the work folder and the listeners without a lock.
    m_thread = std::thread([this] { serve(); });
}

void BWServer::stop()
{
    if (m_thread.joinable()) {
        // The flag must be set before the wake. The other way round, the thread could drain the
        // wake, find no stop and sleep again while join() waits for it.
        m_stopping.store(true);
        m_waker->wake();
        m_thread.join();
    }
    if (m_publisher) m_publisher->withdraw();
    // The listeners are closed after the join, so the thread cannot poll a descriptor number that
    // has gone to something else. Setting them to -1 keeps a second stop() from closing them
    // again.
    for (int* listener : {&m_staticListener, &m_dynamicListener}) {
        if (*listener >= 0) ::close(*listener);
        *listener = -1;
    }
}

int BWServer::openListener(uint16_t port, uint16_t& boundPort, const char* role)
{
    boundPort = 0;
    auto failed = [&](const char* step, int fd) {
        // The message is made before close(), which could change errno.
        fe::logError(fe::format("%s: %s (sync server, %s port)", step, std::strerror(errno), role));
        if (fd >= 0) ::close(fd);
        return -1;
    };

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Descriptor 0 counts as a failure too: a listener must never be taken for standard input.
    if (fd <= 0) return failed("socket", fd == 0 ? 0 : -1);
    int yes = 1;
    // Lets a restarted server bind the fixed port while connections of the previous run are still
    // in TIME_WAIT.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == -1) return failed("setsockopt", fd);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, m_settings.address.c_str(), &address.sin_addr) != 1) {
        // inet_pton() does not set errno for malformed text, so the log would otherwise show an
        // unrelated error.
        errno = EINVAL;
        return failed("bind", fd);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == -1) return failed("bind", fd);
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == -1) return failed("getsockname", fd);
    // One waiting connection: a second device is not kept waiting behind the first.
    if (::listen(fd, 1) == -1) return failed("listen", fd);
    // getsockname() has replaced the requested port with the bound one. It is handed out only once
    // listen() has succeeded, so a failed listener keeps port 0.
    boundPort = ntohs(address.sin_port);
    return fd;
}

void BWServer::serve()
{
    for (;;) {
        // poll() skips negative descriptors and leaves their revents at 0, so a listener that
        // could not be opened needs no special case.
        pollfd fds[3] = {{m_waker->fd(), POLLIN, 0}, {m_staticListener, POLLIN, 0}, {m_dynamicListener, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            fe::logError(fe::format("poll: %s (sync server)", std::strerror(errno)));
            ::poll(nullptr, 0, 100);  // do not spin on a failing poll
            continue;
        }
        if (fds[0].revents) {
            m_waker->drain();
            // A wake without a stop can be a late answer to an exchange that is over; the loop
            // simply goes on.
            if (m_stopping.load()) return;
        }
        for (int i = 1; i < 3; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // This event can be out of date: while the first listener's device was served,
            // turnAway() may have taken the connection waiting on the second. The listeners are
            // non-blocking, so the call then fails instead of hanging.
            int socket = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // The connection may have gone again before it was taken.
            if (socket < 0) continue;
            serveDevice(socket);
            if (m_stopping.load()) return;
        }
    }
}

void BWServer::serveDevice(int socket)
{
    fe::logInfo("sync: a device connected");
    // The delegate shows its progress before the device hears anything.
    auto shown = std::make_shared<Answer>(m_waker);
    fe::MainQueue::post([shared = m_shared, guard = std::make_shared<AnswerOnDrop>(AnswerOnDrop{shown})] {
        try {
            if (SyncServerDelegate* delegate = shared->current()) delegate->connectionReceived();
        } catch (const std::exception& e) {
            fe::logError(fe::format("sync: connectionReceived failed: %s", e.what()));
        }
    });
    bool cutOff = false;
    while (!shown->done.load() && !cutOff) cutOff = waitFor(-1, 0) != BWExchange::Wait::Ready;

    BWExchangeEnd end;
    if (!cutOff) {
        BWExchange exchange(*this, socket, tempFilePath(), m_settings.maxFileSize);
        end = exchange.run();
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    // The device's data stays no longer than its exchange, and an old file can never be taken for
    // a new one.
    ::unlink(tempFilePath().c_str());
    fe::logInfo(end.result ? fe::format("sync: exchange over (result %d, %s)", *end.result,
                                        end.delivered ? "merged file delivered" : "merged file not delivered")
                           : std::string("sync: exchange over without a merge"));
    // This is also reached when the wait above was cut off and no exchange ran, so the delegate
    // still hears of an end.
    postExchangeEnded(end);
}

void BWServer::postExchangeEnded(const BWExchangeEnd& end)
{
    fe::MainQueue::post([shared = m_shared, end] {
        if (SyncServerDelegate* delegate = shared->current()) delegate->exchangeEnded(end);
    });
}

void BWServer::turnAway(int listener)
{
    // The connection has to be accepted to be refused: left in the queue, it would keep the
    // listener readable and make each poll in waitFor() return at once.
    int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    fe::logInfo("sync: turned a second device away during an exchange");
}

BWExchange::Wait BWServer::waitFor(int socket, short events)
{
    const double timeout = m_settings.readTimeoutSeconds;
    // Without a socket the wait is for a main-thread answer, which has no time limit; only a wake
    // or a failing poll ends it.
    const bool timed = socket >= 0 && timeout > 0;
    // The deadline is fixed once per call, so wakes and turned-away devices do not extend the time
    // a silent handheld is given.
    const double deadline = timed ? fe::clock().monotonic() + timeout : 0.0;
    for (;;) {
        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {m_waker->fd(), POLLIN, 0};
        fds[count++] = {m_staticListener, POLLIN, 0};
        fds[count++] = {m_dynamicListener, POLLIN, 0};
        if (socket >= 0) fds[count++] = {socket, events, 0};

        int milliseconds = -1;
        if (timed) {
            double remaining = deadline - fe::clock().monotonic();
            if (remaining <= 0) return BWExchange::Wait::TimedOut;
            // The clock may be a test's, moved by hand: look at it again soon rather than sleeping
            // for the whole remaining time.
            milliseconds = remaining * 1000 < kClockTickMilliseconds ? int(std::ceil(remaining * 1000))
                                                                     : kClockTickMilliseconds;
        }
        int ready = ::poll(fds, count, milliseconds);
        if (ready < 0) {
            if (errno == EINTR) continue;
            fe::logError(fe::format("poll: %s (sync server)", std::strerror(errno)));
            return BWExchange::Wait::Failed;
        }
        // The stop is looked at before the socket, so it wins when both are ready. While waiting
        // on a socket, a wake without a stop is cleared and the wait goes on. Without a socket,
        // Ready means only that something woke the thread, and the caller must check its own
        // answer.
        if (fds[0].revents) {
            m_waker->drain();
            if (m_stopping.load()) return BWExchange::Wait::Stopped;
            if (socket < 0) return BWExchange::Wait::Ready;
        }
        for (int i = 1; i < 3; ++i)
            if (fds[i].revents & POLLIN) turnAway(fds[i].fd);
        // Errors and hang-ups count as ready too, since poll() reports them unasked; the next call
        // on the socket then meets the failure.
        if (socket >= 0 && fds[3].revents) return BWExchange::Wait::Ready;
    }
}

std::optional<int> BWServer::requestMerge(const std::string& path)
{
    // The reply's handler shares ownership of this answer, and the answer that of the waker. A
    // delegate that completes after this method has given up, or after the server is gone, still
    // writes to live objects.
    auto merged = std::make_shared<Answer>(m_waker);
    BWMergeReply reply = BWMergeReply::make([merged](int result) { merged->set(result); });
    fe::MainQueue::post([shared = m_shared, path, reply] {
        SyncServerDelegate* delegate = shared->current();
        if (!delegate) {
            fe::logWarning("sync: no delegate takes the device's file");
            return;  // the dropped reply answers -1
        }
        try {
            delegate->databaseReceived(path, reply);
        } catch (const std::exception& e) {
            fe::logError(fe::format("sync: databaseReceived failed: %s", e.what()));
            // If the delegate completed the reply before it threw, that first result stands and
            // this call changes nothing.
            reply.complete(BWMergeReply::kNoResult);
        } catch (...) {
            fe::logError("sync: databaseReceived failed");
            reply.complete(BWMergeReply::kNoResult);
        }
    });
    // Only the task and the delegate hold the reply now, so dropping it there completes it.
    reply = BWMergeReply();
    // The flag is checked before each wait, so an answer that arrives before the first poll is not
    // missed and a wake meant for something else only leads to another round. A stop or a failed
    // poll gives up without a result.
    while (!merged->done.load())
        if (waitFor(-1, 0) != BWExchange::Wait::Ready) return std::nullopt;
    return merged->result.load();
}

void BWServer::deviceCancelled()
{
    // No Answer is attached, so the server thread goes on without waiting for the delegate.
    fe::MainQueue::post([shared = m_shared] {
        if (SyncServerDelegate* delegate = shared->current()) delegate->SyncHasCancelled();
    });
}
