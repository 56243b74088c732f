#include "TWResources.h"

#include <QDir>

QString TWResources::folder()
{
    QByteArray configured = qgetenv("TELLOMAR_RESOURCES");
    if (!configured.isEmpty()) return QString::fromLocal8Bit(configured);
    return QStringLiteral(TELLOMAR_SOURCE_RESOURCES);
}

QString TWResources::path(const QString& relative) { return QDir(folder()).filePath(relative); }

QImage TWResources::image(const QString& name) { return QImage(path(QStringLiteral("images/%1.png").arg(name))); }
