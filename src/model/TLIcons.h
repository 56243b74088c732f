#pragma once

#include <memory>

#include "TLImageProvider.h"

// The numbered icons ("Icon0", "Icon1", ...) that accounts, categories and transactions show.
// Every name is asked of the image provider once, found or not, and the answer kept for the rest
// of the process: an image added later is not seen. Thread-safe.
class TLIcons {
public:
    // Installs the provider (not owned; it must outlive its installation), or none. Until one is
    // installed every icon is none and nothing is remembered.
    static void setImageProvider(TLImageProvider* provider);

    // The image named "Icon<index>", or null when there is none.
    static std::shared_ptr<const TLImage> iconForIndex(int index);
};
