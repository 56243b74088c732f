#pragma once

#include <QImage>

#include "TLImageProvider.h"

// An application image as the model hands it on (the icons of accounts and categories).
class TWImage : public TLImage {
public:
    explicit TWImage(QImage image) : m_image(std::move(image)) {}
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

// The model's image look-ups, answered from the resource images ("images/<name>.png"). Any thread.
class TWImageProvider : public TLImageProvider {
public:
    std::shared_ptr<const TLImage> imageNamed(const std::string& name) override;
};
