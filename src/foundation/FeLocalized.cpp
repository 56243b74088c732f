#include "FeLocalized.h"

#include <memory>
#include <mutex>

namespace fe {
namespace {

std::mutex sMutex;
std::shared_ptr<const Translator> sTranslator;

}  // namespace

std::string localized(const std::string& english)
{
    std::shared_ptr<const Translator> translator;
    {
        std::lock_guard guard(sMutex);
        translator = sTranslator;
    }
    // Called outside the lock, so that a translator may itself ask for texts.
    return translator ? (*translator)(english) : english;
}

void setTranslator(Translator translator)
{
    auto installed = translator ? std::make_shared<const Translator>(std::move(translator)) : nullptr;
    std::lock_guard guard(sMutex);
    sTranslator = std::move(installed);
}

}  // namespace fe
