#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace fe {

enum class LogLevel { Debug, Info, Warning, Error };

// Writes one line to the process log: standard error and, for Info and above, syslog(3).
// Thread-safe. Secrets never reach this function.
void log(LogLevel level, const std::string& message);
inline void logInfo(const std::string& message) { log(LogLevel::Info, message); }
inline void logWarning(const std::string& message) { log(LogLevel::Warning, message); }
inline void logError(const std::string& message) { log(LogLevel::Error, message); }

// Collects every line logged while it lives, in order, instead of writing it out. Tests use it to
// assert on the log; captures nest (the innermost one receives the lines).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    friend void log(LogLevel, const std::string&);
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    LogCapture* m_previous;
};

}  // namespace fe
