/*
 * Hands out icons by number, asking the image provider once for each name and keeping the answer,
 * under one mutex that also guards the provider.
 */
#include "TLIcons.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct IconCache {
    std::mutex mutex;
    TLImageProvider* provider = nullptr;
    // A null image marks a name the provider has none of.
    std::map<std::string, std::shared_ptr<const TLImage>> images;
};

IconCache& cache()
{
    static IconCache instance;
    return instance;
}

}  // namespace

void TLIcons::setImageProvider(TLImageProvider* provider)
{
    IconCache& c = cache();
    std::lock_guard lock(c.mutex);
    c.provider = provider;
}

std::shared_ptr<const TLImage> TLIcons::iconForIndex(int index)
{
    const std::string name = "Icon" + std::to_string(index);
    IconCache& c = cache();
    std::lock_guard lock(c.mutex);
    if (const auto found = c.images.find(name); found != c.images.end()) return found->second;
    // Nothing is cached without a provider, so the name is asked for again once one is set.
    if (!c.provider) return nullptr;
    // Called with the mutex held, so the provider must not call back into TLIcons: std::mutex is
    // not recursive.
    std::shared_ptr<const TLImage> image = c.provider->imageNamed(name);
    c.images.emplace(name, image);
    return image;
}
