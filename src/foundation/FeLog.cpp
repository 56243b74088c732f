/*
 * Sends each log line either to the innermost live LogCapture or to standard error and syslog. The
 * captures form a stack linked through m_previous, with sCapture at its top, so they must be
 * destroyed in reverse order of creation. sCaptureMutex guards the stack, and each capture's own
 * mutex guards its lines.
 */
#include "FeLog.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace fe {
namespace {

std::mutex sCaptureMutex;
LogCapture* sCapture = nullptr;

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "";
}

int syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return LOG_DEBUG;
    case LogLevel::Info: return LOG_INFO;
    case LogLevel::Warning: return LOG_WARNING;
    case LogLevel::Error: return LOG_ERR;
    }
    return LOG_INFO;
}

}  // namespace

void log(LogLevel level, const std::string& message)
{
    {
        std::lock_guard guard(sCaptureMutex);
        if (sCapture) {
            // The outer lock is still held, so the capture cannot finish its destructor during the
            // append. Locks are taken in this order, outer then inner. Debug lines are captured
            // too, since the level filter comes later.
            std::lock_guard inner(sCapture->m_mutex);
            sCapture->m_lines.push_back(message);
            return;
        }
    }
    if (level == LogLevel::Debug && !std::getenv("TELLOMAR_DEBUG")) return;
    std::fprintf(stderr, "tellomar[%s]: %s\n", levelName(level), message.c_str());
    // The message is passed as an argument, not as the format, so a percent sign in it is printed
    // literally.
    if (level != LogLevel::Debug) ::syslog(syslogPriority(level), "%s", message.c_str());
}

LogCapture::LogCapture()
{
    std::lock_guard guard(sCaptureMutex);
    m_previous = sCapture;
    sCapture = this;
}

LogCapture::~LogCapture()
{
    std::lock_guard guard(sCaptureMutex);
    sCapture = m_previous;
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard guard(m_mutex);
    return m_lines;
}

bool LogCapture::contains(const std::string& fragment) const
{
    std::lock_guard guard(m_mutex);
    for (const auto& line : m_lines)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

void LogCapture::clear()
{
    std::lock_guard guard(m_mutex);
    m_lines.clear();
}

}  // namespace fe
