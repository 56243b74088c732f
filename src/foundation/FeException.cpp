/*
 * Builds printf-style messages in two passes, one to measure and one to write, and turns failed
 * checks into a logged, thrown exception.
 */
#include "FeException.h"

#include <cstdio>
#include <vector>

#include "FeLog.h"

namespace fe {

std::string vformat(const char* fmt, va_list args)
{
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and leaves args for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is the string's own terminator, which vsnprintf overwrites with zero.
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

Exception::Exception(std::string name, const std::string& reason)
    : std::runtime_error(reason), m_name(std::move(name))
{
}

InternalInconsistency::InternalInconsistency(const std::string& reason, const char* file, int line)
    : Exception(kName, reason), m_file(file ? file : ""), m_line(line)
{
}

void assertionFailed(const char* file, int line, const std::string& reason)
{
    // Logs first, so the failure leaves a trace even if the exception is caught and dropped.
    log(LogLevel::Error, format("assertion failed: %s (%s:%d)", reason.c_str(), file, line));
    throw InternalInconsistency(reason, file, line);
}

}  // namespace fe
