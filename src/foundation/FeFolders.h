#pragma once

#include <string>

namespace fe {

// The user's well-known folders, after the XDG base-directory and user-directory conventions.
// Paths come without a trailing slash. Environment variables holding relative paths are ignored, as
// the conventions require. Any thread (they read the environment and may run xdg-user-dir).

// $HOME, else the home folder of the password database; "/" when neither is known.
std::string homeFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::string configFolder();
// $XDG_CACHE_HOME, else ~/.cache.
std::string cacheFolder();
// $XDG_RUNTIME_DIR, else (with a warning in the log, once) the cache folder: never a shared /tmp path.
std::string runtimeFolder();
// What `xdg-user-dir DOCUMENTS` answers, else ~/Documents. The tool answers the home folder itself
// when no documents folder is configured; that too falls back to ~/Documents, so that files are
// never scattered over the home folder.
std::string documentsFolder();

// Creates `path` and any missing parents with mode 0700, and sets an existing final folder to 0700.
// Answers false, with the reason in *error, when a component is not a folder or cannot be made, or
// the final folder belongs to another user.
bool makePrivateFolder(const std::string& path, std::string* error = nullptr);

}  // namespace fe
