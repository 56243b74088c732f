#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDBusConnection>
#include <QString>

#include "FeObserverToken.h"

// Notifications between programs, carried as D-Bus signals: a notification is a signal sent from
// one object path and interface, its member the notification's name and its one string argument
// the notification's object. Observers name both and hear only that pair; the bus filters on the
// object, and so does the centre (a signal without a string argument matches no observer).
//
// Without a bus (no session bus reachable, or an unconnected connection) posting does nothing and
// observers hear nothing; both say so once in the log. Posting sends at once; observers hear a
// notification later, from Qt's event loop on the thread that made the centre (the main thread),
// each callback inside the exception guard. Tokens may outlive the centre.
class TWDistributedNotificationCenter {
public:
    using Callback = std::function<void(const std::string& name, const std::string& object)>;

    TWDistributedNotificationCenter(QDBusConnection connection, QString path, QString interface);
    ~TWDistributedNotificationCenter();
    TWDistributedNotificationCenter(const TWDistributedNotificationCenter&) = delete;
    TWDistributedNotificationCenter& operator=(const TWDistributedNotificationCenter&) = delete;

    bool isConnected() const;
    // Answers whether the signal went out.
    bool post(const std::string& name, const std::string& object);
    // Everything posted after this returns reaches the observer. An inactive token when there is no
    // bus or the bus refuses the match.
    fe::ObserverToken addObserver(const std::string& name, const std::string& object, Callback callback);

private:
    class Registry;

    QDBusConnection m_connection;
    QString m_path;
    QString m_interface;
    std::shared_ptr<Registry> m_registry;
};
