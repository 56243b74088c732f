/*
 * Checks each incoming signal against the observed name and object, and calls the callback inside
 * the exception guard when both fit.
 */
#include "TWDistributedNotificationReceiver.h"

#include <QVariant>

#include "TWExceptionGuard.h"

TWDistributedNotificationReceiver::TWDistributedNotificationReceiver(QString path, QString interface, QString name,
                                                                     QString object, Callback callback)
    : m_path(std::move(path)), m_interface(std::move(interface)), m_name(std::move(name)), m_object(std::move(object)),
      m_callback(std::move(callback))
{
}

void TWDistributedNotificationReceiver::deliver(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The type is tested before the text because QVariant converts: an integer argument 5 would
    // otherwise match an observer of the object "5".
    if (message.member() != m_name || arguments.isEmpty() || arguments.first().metaType() != QMetaType::fromType<QString>() ||
        arguments.first().toString() != m_object)
        return;
    // Calling an empty std::function would throw, and the guard would show an alert.
    if (!m_callback) return;
    // The callback may drop the token that keeps this receiver; the copy keeps the call alive.
    Callback callback = m_callback;
    TWExceptionGuard::run([&] { callback(m_name.toStdString(), m_object.toStdString()); });
}
