#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace fe {

// printf-style formatting into a std::string; the project's fixed message texts use printf forms.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

// A named exception with a reason, the C++ form of the original's named exceptions
// ("SQLite Exception", the internal-inconsistency exception). what() is the reason.
class Exception : public std::runtime_error {
public:
    Exception(std::string name, const std::string& reason);
    const std::string& name() const { return m_name; }
    std::string reason() const { return what(); }

private:
    std::string m_name;
};

// Programming errors: misuse of an API or a broken invariant. Carries the source location of the
// failed check so that a report names it.
class InternalInconsistency : public Exception {
public:
    static constexpr const char* kName = "InternalInconsistencyException";
    InternalInconsistency(const std::string& reason, const char* file = "", int line = 0);
    const std::string& file() const { return m_file; }
    int line() const { return m_line; }

private:
    std::string m_file;
    int m_line;
};

[[noreturn]] void assertionFailed(const char* file, int line, const std::string& reason);

}  // namespace fe

// Never compiled out: these checks are part of the observable contract.
#define FE_ASSERT(cond, ...)                                                  \
    do {                                                                      \
        if (!(cond)) ::fe::assertionFailed(__FILE__, __LINE__, ::fe::format(__VA_ARGS__)); \
    } while (0)

#define FE_RAISE_INCONSISTENCY(...) ::fe::assertionFailed(__FILE__, __LINE__, ::fe::format(__VA_ARGS__))
