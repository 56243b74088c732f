#pragma once

#include <functional>
#include <string>

namespace fe {

// The lookup hook for texts shown to the user. The core calls localized("English text"); the
// application installs a translator (Qt's translation system with the English text as key). With
// none installed the English text itself is the answer. Any thread; the translator must be too.
using Translator = std::function<std::string(const std::string& english)>;

std::string localized(const std::string& english);
// An empty function removes the translator.
void setTranslator(Translator translator);

}  // namespace fe
