/*
 * Sends and receives notifications over one D-Bus connection, path and interface. post writes the
 * object as the signal's only argument, and addObserver subscribes with a match on that same
 * argument. Each observer is a receiver object held by the Registry under an id, and the returned
 * token is made from the registry and that id. The registry keeps its own copy of the connection,
 * so it can unsubscribe receivers without the centre.
 */
#include "TWDistributedNotificationCenter.h"

#include <atomic>
#include <map>

#include <QDBusMessage>

#include "FeLog.h"
#include "TWDistributedNotificationReceiver.h"

namespace {

void logNoBusOnce()
{
    // The flag is shared by posting and observing in every centre. exchange hands back the old
    // value, so just one caller sees false and logs, even when threads race.
    static std::atomic<bool> sLogged{false};
    if (!sLogged.exchange(true)) fe::logInfo("no D-Bus session bus: notifications between programs are off");
}

}  // namespace

class TWDistributedNotificationCenter::Registry : public fe::detail::RegistryBase {
public:
    explicit Registry(QDBusConnection connection) : m_connection(std::move(connection)) {}
    ~Registry() override
    {
        // The receivers are unsubscribed while they still exist; the map frees them only after
        // this body ends.
        for (auto& [id, receiver] : m_receivers) disconnect(*receiver);
    }

    uint64_t add(std::unique_ptr<TWDistributedNotificationReceiver> receiver)
    {
        // Ids start at 1 and are not reused after a removal, so an old id cannot hit a newer
        // receiver.
        uint64_t id = ++m_lastId;
        m_receivers.emplace(id, std::move(receiver));
        return id;
    }
    void remove(uint64_t id) override
    {
        auto it = m_receivers.find(id);
        // An id that was already removed is ignored.
        if (it == m_receivers.end()) return;
        disconnect(*it->second);
        // A delivery may be under way in this receiver (a callback that drops its own token).
        it->second.release()->deleteLater();
        m_receivers.erase(it);
    }

private:
    void disconnect(TWDistributedNotificationReceiver& receiver)
    {
        // These arguments must stay equal to those of the connect call in addObserver, because
        // QtDBus finds the subscription to drop by comparing them.
        m_connection.disconnect(QString(), receiver.path(), receiver.interface(), receiver.name(),
                                QStringList{receiver.object()}, QString(), &receiver, SLOT(deliver(QDBusMessage)));
    }

    QDBusConnection m_connection;
    std::map<uint64_t, std::unique_ptr<TWDistributedNotificationReceiver>> m_receivers;
    uint64_t m_lastId = 0;
};

// m_registry is built from the member m_connection, as the parameter has been moved from by then.
// This relies on m_connection being declared before m_registry.
TWDistributedNotificationCenter::TWDistributedNotificationCenter(QDBusConnection connection, QString path, QString interface)
    : m_connection(std::move(connection)), m_path(std::move(path)), m_interface(std::move(interface)),
      m_registry(std::make_shared<Registry>(m_connection))
{
}

TWDistributedNotificationCenter::~TWDistributedNotificationCenter() = default;

bool TWDistributedNotificationCenter::isConnected() const { return m_connection.isConnected(); }

bool TWDistributedNotificationCenter::post(const std::string& name, const std::string& object)
{
    if (!isConnected()) {
        logNoBusOnce();
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(m_path, m_interface, QString::fromStdString(name));
    // This is the first argument, the one that both the bus match and the receiver compare with
    // the observed object.
    signal << QString::fromStdString(object);
    if (!m_connection.send(signal)) {
        fe::logWarning("could not send the notification " + name + ": " + m_connection.lastError().message().toStdString());
        return false;
    }
    return true;
}

fe::ObserverToken TWDistributedNotificationCenter::addObserver(const std::string& name, const std::string& object,
                                                               Callback callback)
{
    if (!isConnected()) {
        logNoBusOnce();
        return {};
    }
    // Until the registry takes it, the receiver belongs to this local pointer, so a refused match
    // frees it on return.
    auto receiver = std::make_unique<TWDistributedNotificationReceiver>(
        m_path, m_interface, QString::fromStdString(name), QString::fromStdString(object), std::move(callback));
    // The argument match lets the bus drop other objects' signals; the receiver checks again.
    if (!m_connection.connect(QString(), m_path, m_interface, receiver->name(), QStringList{receiver->object()}, QString(),
                              receiver.get(), SLOT(deliver(QDBusMessage)))) {
        fe::logWarning("could not observe the notification " + name + ": " + m_connection.lastError().message().toStdString());
        return {};
    }
    // The bus learns of the match asynchronously; a round trip behind it makes sure that whatever
    // is posted once this returns is heard.
    m_connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    uint64_t id = m_registry->add(std::move(receiver));
    return fe::ObserverToken(m_registry, id);
}
