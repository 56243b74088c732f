/*
 * Sends one blocking D-Bus ping and reduces each outcome to a boolean, so a caller cannot tell a
 * conduit that answered false from one that is absent or failed to answer.
 */
#include "TLConduitMessagingClient.h"

#include <QDBusMessage>
#include <QVariant>

#include "FeLog.h"

TLConduitMessagingClient::TLConduitMessagingClient(QDBusConnection connection, int replyTimeoutMilliseconds)
    : m_connection(std::move(connection)), m_replyTimeoutMilliseconds(replyTimeoutMilliseconds)
{
}

bool TLConduitMessagingClient::conduitIsRunning() const
{
    if (!m_connection.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kConduitMessagingName),
                                                       QString::fromLatin1(kConduitMessagingPath),
                                                       QString::fromLatin1(kConduitMessagingInterface),
                                                       QString::fromLatin1(kConduitPingMethod));
    // A conduit that is not running must not be started by asking whether it runs.
    call.setAutoStartService(false);
    QDBusMessage reply = m_connection.call(call, QDBus::Block, m_replyTimeoutMilliseconds);
    // A time-out arrives here too, as an error message rather than a reply, so it is logged and
    // counts as not running.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // No owner is the usual answer; anything else is worth a line.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
            reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            fe::logInfo("conduit ping: " + reply.errorName().toStdString() + " " + reply.errorMessage().toStdString());
        return false;
    }
    const QList<QVariant> arguments = reply.arguments();
    // The type is checked before toBool because QVariant converts loosely: an integer 1 or the
    // string "true" would otherwise pass as a yes.
    if (arguments.size() != 1 || arguments.first().metaType() != QMetaType::fromType<bool>()) {
        fe::logInfo("conduit ping: an answer that is not one boolean");
        return false;
    }
    return arguments.first().toBool();
}
