/*
 * Looks up a resource image by name and wraps it for sharing; a null image becomes nullptr.
 */
#include "TWImageProvider.h"

#include "TWResources.h"

std::shared_ptr<const TLImage> TWImageProvider::imageNamed(const std::string& name)
{
    QImage image = TWResources::image(QString::fromStdString(name));
    if (image.isNull()) return nullptr;
    return std::make_shared<TWImage>(std::move(image));
}
