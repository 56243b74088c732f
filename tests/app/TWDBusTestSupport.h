#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

// Each application test runs on a session bus of its own (dbus-run-session); without one, the
// tests that need a bus skip with this message.
#define TW_SKIP_WITHOUT_SESSION_BUS()                                                                   \
    do {                                                                                                \
        if (!QDBusConnection::sessionBus().isConnected())                                               \
            GTEST_SKIP() << "no D-Bus session bus reachable; run the tests under dbus-run-session";     \
    } while (false)

// Lets Qt deliver what the bus sends until `done` holds; false after `milliseconds` without it.
// The wait ends as soon as the message is there; the bound only keeps a lost message from hanging.
inline bool TWWaitForBus(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// A second bus connection, as another program would have: what it sends reaches the test's own
// connection through the bus.
inline QDBusConnection TWOtherBusConnection(const QString& name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

// The conduit's messaging service, played by a connection of its own on a thread of its own, so
// that it answers while the test's thread blocks in its call. It registers the well-known name and
// answers "ping" on the root object as told.
class TWConduitPingService {
public:
    enum class Answer { True, False, Silent, Text };

    TWConduitPingService(Answer answer, QString busName, QString path, QString interface)
        : m_answer(answer), m_busName(std::move(busName)), m_path(std::move(path)), m_interface(std::move(interface))
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_context, [this] { setUp(); }, Qt::BlockingQueuedConnection);
    }
    ~TWConduitPingService()
    {
        QMetaObject::invokeMethod(m_context, [this] { tearDown(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
    TWConduitPingService(const TWConduitPingService&) = delete;
    TWConduitPingService& operator=(const TWConduitPingService&) = delete;

    bool isRegistered() const { return m_registered; }
    int pings() const { return m_pings; }

private:
    class Root : public QDBusVirtualObject {
    public:
        explicit Root(TWConduitPingService& service) : m_service(service) {}
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            if (message.interface() != m_service.m_interface || message.member() != QLatin1String("ping")) return false;
            ++m_service.m_pings;
            switch (m_service.m_answer) {
            case Answer::True: connection.send(message.createReply(QVariant(true))); break;
            case Answer::False: connection.send(message.createReply(QVariant(false))); break;
            case Answer::Text: connection.send(message.createReply(QVariant(QStringLiteral("yes")))); break;
            case Answer::Silent: break;  // never answers
            }
            return true;
        }

    private:
        TWConduitPingService& m_service;
    };

    void setUp()
    {
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("conduit-service")));
        m_root = new Root(*this);
        m_root->moveToThread(QThread::currentThread());
        m_registered = m_connection->isConnected() && m_connection->registerVirtualObject(m_path, m_root) &&
                       m_connection->registerService(m_busName);
    }
    void tearDown()
    {
        if (m_connection->isConnected()) {
            m_connection->unregisterService(m_busName);
            m_connection->unregisterObject(m_path);
        }
        delete m_root;
        m_connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("conduit-service"));
    }

    Answer m_answer;
    QString m_busName, m_path, m_interface;
    QThread m_thread;
    QObject* m_context = nullptr;
    std::unique_ptr<QDBusConnection> m_connection;
    Root* m_root = nullptr;
    std::atomic<bool> m_registered{false};
    std::atomic<int> m_pings{0};
};
