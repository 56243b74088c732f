#pragma once

#include <string>

// The file operations that end a synchronisation, made safe against a crash half-way: a reader of
// the target sees the old file or the whole new one, never a part, and nothing is overwritten by a
// move. Stateless; any thread. Failures answer false with the reason (naming the path) in *error
// and leave the target as it was.
class BWFileReplacer {
public:
    // Copies `source` to a new private file (0600) beside `target`, flushes it to disk, renames it
    // over `target` and flushes the folder. No temporary file is left behind on failure.
    static bool replaceWithCopy(const std::string& source, const std::string& target, std::string* error = nullptr);
    // Renames `from` to `to` unless something is at `to` already (then *collision is set).
    static bool moveWithoutReplacing(const std::string& from, const std::string& to, bool* collision = nullptr,
                                     std::string* error = nullptr);
};
