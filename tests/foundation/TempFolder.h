/*
 * File system helpers for tests: a scratch folder tied to an object's lifetime, and a reader of
 * permission bits.
 */
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace fe::test {

// A fresh private folder under $TMPDIR (or /tmp), removed with everything in it at scope end.
class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fe-test-XXXXXX";
        // mkdtemp replaces the six X in place, so it needs a writable buffer, which afterwards
        // holds the real path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Owner rights come back first, since a test may have taken them away and removal would
        // then fail. Errors go into the code because a destructor must not throw.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Gives 0 when stat fails, so callers can also use it to test for absence. The mask drops the file
// type: 0100600 becomes 0600.
inline unsigned fileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace fe::test
