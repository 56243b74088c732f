#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fe::test {

// A fresh private folder for a test or a benchmark: mode 0700 under a name nobody could have
// prepared (mkdtemp), in $TMPDIR or else /tmp, never at a fixed shared path. It goes with
// everything in it when the object does, even when a test took the owner's rights away from it,
// unless keep() was called. Raises std::runtime_error when it cannot be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tellomar-test")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private folder for " + pattern);
        m_path = pattern;
    }
    ~TempFolder()
    {
        if (m_keep) return;
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Leaves the folder and what it holds in place when the object goes.
    void keep() { m_keep = true; }

private:
    std::string m_path;
    bool m_keep = false;
};

// The permission bits (and set-id and sticky bits) of a file; 0 when it cannot be read.
inline unsigned fileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

}  // namespace fe::test
