#pragma once

#include <functional>
#include <string>

#include <QDBusMessage>
#include <QObject>
#include <QString>

// One observer of TWDistributedNotificationCenter: the object QtDBus delivers the matching signals
// to. Internal to the centre, which owns it; it lives on the thread that made it.
class TWDistributedNotificationReceiver : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const std::string& name, const std::string& object)>;

    TWDistributedNotificationReceiver(QString path, QString interface, QString name, QString object, Callback callback);

    const QString& path() const { return m_path; }
    const QString& interface() const { return m_interface; }
    const QString& name() const { return m_name; }
    const QString& object() const { return m_object; }

public slots:
    void deliver(const QDBusMessage& message);

private:
    QString m_path;
    QString m_interface;
    QString m_name;
    QString m_object;
    Callback m_callback;
};
