#pragma once

#include <QImage>
#include <QString>

// The application's resource images, found through the foundation's resource folder.
class TWResources {
public:
    // "images/<name>.png"; a null image when it is missing.
    static QImage image(const QString& name);
};
