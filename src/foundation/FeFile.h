#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "FeValue.h"

namespace fe {

// Why a file operation failed: the errno value (0 when the cause is not a system error, such as a
// size limit) and a message that names the path.
struct FileError {
    int code = 0;
    std::string message;
};

// Reads a whole regular file. Answers nullopt, and fills *error, when it cannot be opened or read,
// is not a regular file, or is larger than maxBytes (the limit is checked before reading).
std::optional<Data> readFile(const std::string& path, size_t maxBytes, FileError* error = nullptr);

// Replaces `path` by `bytes` through a temporary file in the same folder, flushed to disk and then
// renamed over it, so that a reader sees the old contents or the new, never a part. The file is
// created with `mode` (financial data and preferences: 0600). A symbolic link at `path` is
// replaced, never followed. Answers false, and fills *error, when anything fails; the old file is
// then untouched and no temporary file is left behind.
bool writeFileAtomically(const std::string& path, const Data& bytes, FileError* error = nullptr, unsigned mode = 0600);

}  // namespace fe
