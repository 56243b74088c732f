#pragma once

#include <QImage>
#include <QString>

// The application's resource files: the folder TELLOMAR_RESOURCES names, else the source tree's
// resources/ folder the build was made from.
class TWResources {
public:
    static QString folder();
    static QString path(const QString& relative);
    // "images/<name>.png"; a null image when it is missing.
    static QImage image(const QString& name);
};
