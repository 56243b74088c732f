#pragma once

#include <string>

namespace fe {

// The folder of the application's resources (default lists, application defaults, images, help,
// the string table): $TELLOMAR_RESOURCES when set; else the installed share folder, looked for
// beside the executable (<bin>/../share/tellomar) and then under the install prefix; else the
// source tree's resources folder, so that an uninstalled build and the tests find them.
std::string resourceFolder();

// The path of one resource, `name` relative to the resource folder ("application_defaults.plist",
// "images/icon.png"). Names are the program's own: an absolute name or a ".." component raises the
// internal-inconsistency exception.
std::string resourcePath(const std::string& name);

}  // namespace fe
