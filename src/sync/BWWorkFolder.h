#pragma once

#include <string>

// A private folder (mode 0700, a new name each time) for the files of the sync exchanges: the
// device's database and whatever the merge keeps beside it. It is removed with its contents when
// the object goes away. Not copyable; any thread.
class BWWorkFolder {
public:
    static constexpr const char* kExceptionName = "SyncServerException";

    // Makes the folder under `parent`; an empty parent means $XDG_RUNTIME_DIR when that is a
    // folder, else $TMPDIR, else /tmp. Throws fe::Exception (kExceptionName) when it cannot.
    explicit BWWorkFolder(const std::string& parent = {});
    ~BWWorkFolder();
    BWWorkFolder(const BWWorkFolder&) = delete;
    BWWorkFolder& operator=(const BWWorkFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
