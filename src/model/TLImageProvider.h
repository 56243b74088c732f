#pragma once

#include <memory>
#include <string>

// An image as the application holds it (the app derives from this with its own image type);
// the model only hands it on.
class TLImage {
public:
    virtual ~TLImage() = default;
};

// Finds the application's images by name. The application implements it and installs it with
// TLIcons::setImageProvider; the model has no images of its own.
class TLImageProvider {
public:
    virtual ~TLImageProvider() = default;
    // The image of that name, or null when there is none.
    virtual std::shared_ptr<const TLImage> imageNamed(const std::string& name) = 0;
};
