/*
 * Builds the path and decodes the PNG anew on each call, keeping no cache.
 */
#include "TWResources.h"

#include "FeResources.h"

QImage TWResources::image(const QString& name)
{
    return QImage(QString::fromStdString(fe::resourcePath("images/" + name.toStdString() + ".png")));
}
