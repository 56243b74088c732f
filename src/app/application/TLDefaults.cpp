/*
 * Reads a property list, forces one key on and registers the resulting dictionary; the overload
 * without arguments supplies the standard defaults and the resource's path.
 */
#include "TLDefaults.h"

#include <sys/stat.h>

#include "FeLog.h"
#include "FePropertyList.h"
#include "FeResources.h"
#include "FeUserDefaults.h"

void TLDefaults::registerDefaults() { registerDefaults(fe::UserDefaults::standard(), fe::resourcePath(kResourceName)); }

void TLDefaults::registerDefaults(fe::UserDefaults& defaults, const std::string& path)
{
    struct stat st {};
    // Tested before reading, so an absent file stays silent while an unreadable one is logged.
    if (::stat(path.c_str(), &st) != 0) return;
    std::string error;
    std::optional<fe::Value> list = fe::PropertyList::readFile(path, &error);
    fe::Dictionary* values = list ? list->dictionary() : nullptr;
    if (!values) {
        fe::logWarning("the application defaults at " + path + " are not readable" + (error.empty() ? "" : ": " + error));
        return;
    }
    (*values)["showDecimals"] = true;
    defaults.registerDefaults(*values);
}
