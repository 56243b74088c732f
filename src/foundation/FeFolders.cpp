/*
 * Finds the user's standard folders and creates folders that only the user can enter. The lookups
 * prefer an environment variable or, for documents, an external tool. Config, cache and documents
 * fall back to a path under homeFolder, and the runtime lookup falls back to the cache one.
 * makePrivateFolder does not use the lookups; it works on whatever absolute path the caller
 * passes.
 */
#include "FeFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FeException.h"
#include "FeLog.h"

extern char** environ;

namespace fe {
namespace {

std::string absoluteEnv(const char* name)
{
    // Unset, empty and relative values all give an empty string, which callers take as absent.
    // "/run/user/1000//" becomes "/run/user/1000", while "/" keeps its single slash.
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    std::string path(value);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Runs a program found on PATH, without a shell, and answers its standard output (at most a few
// kilobytes); empty when it cannot be run or fails.
std::string runForOutput(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 does not carry close-on-exec, so the child keeps its standard
    // output while both original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end has to be closed by now, or the read loop would never see end of
    // file.
    std::string out;
    if (rc == 0) {
        char buffer[1024];
        for (;;) {
            ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Output beyond the limit is still read but dropped, so the child cannot block on a
            // full pipe. The size is tested before appending, so at most 8191 + 1024 = 9215 bytes
            // are kept.
            if (out.size() < 8192) out.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    // A failed spawn leaves no child to wait for.
    if (rc != 0) return {};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return out;
}

}  // namespace

std::string homeFolder()
{
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // The call can return 0 with a null result when the user has no entry. pw_dir points into
    // buffer, so it is copied into the returned string before buffer is destroyed.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return result->pw_dir;
    return "/";
}

std::string configFolder()
{
    std::string folder = absoluteEnv("XDG_CONFIG_HOME");
    return folder.empty() ? homeFolder() + "/.config" : folder;
}

std::string cacheFolder()
{
    std::string folder = absoluteEnv("XDG_CACHE_HOME");
    return folder.empty() ? homeFolder() + "/.cache" : folder;
}

std::string runtimeFolder()
{
    std::string folder = absoluteEnv("XDG_RUNTIME_DIR");
    if (!folder.empty()) return folder;
    static std::atomic<bool> sWarned{false};
    if (!sWarned.exchange(true)) logWarning("XDG_RUNTIME_DIR is not set; using the cache folder for runtime files");
    return cacheFolder();
}

std::string documentsFolder()
{
    std::string home = homeFolder();
    std::string answer = runForOutput({"xdg-user-dir", "DOCUMENTS"});
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == '/')) answer.pop_back();
    // With home "/home/u", the answer "/home/u/\n" is trimmed to "/home/u", equals home and gives
    // "/home/u/Documents". A newline left inside means more than one line was printed.
    if (answer.empty() || answer[0] != '/' || answer.find('\n') != std::string::npos || answer == home)
        return home + "/Documents";
    return answer;
}

bool makePrivateFolder(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (path.empty() || path[0] != '/') return fail(format("not an absolute path: %s", path.c_str()));
    // Each missing component, from the root down.
    size_t pos = 1;
    for (;;) {
        // For "/a/b" the prefixes are "/a" and then "/a/b"; on the last round slash is npos and
        // substr takes the whole path.
        size_t slash = path.find('/', pos);
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && prefix != "/") {
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                ::chmod(prefix.c_str(), 0700);  // whatever the umask took away
            } else if (errno != EEXIST) {
                return fail(format("cannot create %s: %s", prefix.c_str(), std::strerror(errno)));
            }
            struct stat st {};
            // mkdir reports EEXIST for a plain file too, so the type is checked here. stat follows
            // symbolic links, so a link to a folder passes.
            if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return fail(format("%s is not a folder", prefix.c_str()));
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(format("cannot examine %s: %s", path.c_str(), std::strerror(errno)));
    if (st.st_uid != ::geteuid()) return fail(format("%s belongs to another user", path.c_str()));
    // Parents that already existed keep their mode; only the final folder is tightened. The mask
    // includes the setuid, setgid and sticky bits, so 01700 is reset as well.
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return fail(format("cannot make %s private: %s", path.c_str(), std::strerror(errno)));
    return true;
}

}  // namespace fe
