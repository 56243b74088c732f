#include "BWExchange.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "FeException.h"
#include "FeLog.h"

namespace {

// The handheld's words, byte for byte ("Recieve" is how the handheld spells it).
constexpr const char* kSendDatabase = "SendiPhoneDatabase";
constexpr const char* kFileSend = "FileSend";
constexpr const char* kSyncHasToStop = "SyncHasToStop";
constexpr const char* kOK = "OK";
constexpr const char* kReceiveSynced = "RecieveSyncedDatabase";
constexpr const char* kSyncFailed = "SyncFailed";
constexpr const char* kPasswordsDiffer = "00000001";
constexpr const char* kNotADatabase = "00000007";
constexpr const char* kEndConnection = "EndConnection";

// Largest reads: a command, a file size, the acknowledgement after the size and the file, and
// the acknowledgement of a chunk sent to the device.
constexpr size_t kCommandLength = 200;
constexpr size_t kSizeLength = 10;
constexpr size_t kShortAckLength = 2;
constexpr size_t kChunkAckLength = 32;
constexpr size_t kChunkSize = 4096;

// True while `text` could still grow into one of the device's answers, so a receive that brought
// only part of an answer is followed by another.
bool isProperPrefixOfAnswer(std::string_view text)
{
    for (std::string_view answer : {std::string_view(kSyncHasToStop), std::string_view(kFileSend)})
        if (text.size() < answer.size() && answer.substr(0, text.size()) == text) return true;
    return false;
}

std::string errnoText(const char* step) { return fe::format("%s: %s", step, std::strerror(errno)); }

// The file descriptor of the file being received or sent; an incomplete received file is removed
// so that it can never be merged later.
class FileGuard {
public:
    FileGuard(int fd, std::string path, bool removeUnlessKept)
        : m_fd(fd), m_path(std::move(path)), m_remove(removeUnlessKept)
    {
    }
    ~FileGuard()
    {
        if (m_fd >= 0) ::close(m_fd);
        if (m_remove) ::unlink(m_path.c_str());
    }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

    int fd() const { return m_fd; }
    // Closes the file and keeps it; answers false when closing reported an error.
    bool closeAndKeep()
    {
        int result = ::close(m_fd);
        m_fd = -1;
        if (result == 0) m_remove = false;
        return result == 0;
    }

private:
    int m_fd;
    std::string m_path;
    bool m_remove;
};

}  // namespace

// Ends the exchange: the reason is logged and nothing more is said to the device.
struct BWExchange::Abort {
    std::string reason;
};

BWExchange::BWExchange(Host& host, int socket, std::string filePath, uint64_t maxFileSize)
    : m_host(host), m_socket(socket), m_filePath(std::move(filePath)), m_maxFileSize(maxFileSize)
{
}

BWExchangeEnd BWExchange::run()
{
    BWExchangeEnd end;
    try {
        exchange(end);
    } catch (const Abort& abort) {
        fe::logInfo("sync: exchange ended: " + abort.reason);
        end.delivered = false;
    }
    return end;
}

void BWExchange::exchange(BWExchangeEnd& end)
{
    sendMessage(kSendDatabase);
    std::string answer = receiveCommand();
    if (answer == kSyncHasToStop) {
        m_host.deviceCancelled();
        sendMessage(kEndConnection);
        return;
    }
    if (answer != kFileSend) {
        fe::logInfo("sync: the device's answer to the first question is unknown; ending the exchange");
        return;
    }
    sendMessage(kOK);
    receiveFile();
    receiveAcknowledgement(kShortAckLength);

    std::optional<int> result = m_host.requestMerge(m_filePath);
    if (!result) throw Abort{"the wait for the merge was cut off"};
    end.result = result;
    switch (*result) {
    case 0:
    case 4:
        end.delivered = sendBack();
        break;
    case -1:
        sendFailure(kPasswordsDiffer);
        break;
    case -2:
        sendFailure(kNotADatabase);
        break;
    default:
        fe::logWarning(fe::format("sync: unknown merge result %d; ending the exchange", *result));
        break;
    }
}

bool BWExchange::sendBack()
{
    sendMessage(kReceiveSynced);
    std::string answer = receiveCommand();
    if (answer == kSyncHasToStop) {
        m_host.deviceCancelled();
        sendMessage(kEndConnection);
        return false;
    }
    if (answer != kFileSend) {
        fe::logInfo("sync: the device's answer to the second question is unknown; ending the exchange");
        return false;
    }
    bool whole = sendFile();
    sendMessage(kEndConnection);
    return whole;
}

void BWExchange::sendFailure(const char* code)
{
    sendMessage(kSyncFailed);
    receiveAcknowledgement(kShortAckLength);
    sendMessage(code);
    receiveAcknowledgement(kShortAckLength);
    sendMessage(kEndConnection);
}

void BWExchange::receiveFile()
{
    std::string sizeText = receiveAcknowledgement(kSizeLength);
    // Leading decimal digits; anything else reads as 0. Ten digits cannot overflow 64 bits.
    uint64_t size = 0;
    for (char c : sizeText) {
        if (c < '0' || c > '9') break;
        size = size * 10 + uint64_t(c - '0');
    }
    if (size > m_maxFileSize)
        throw Abort{fe::format("the device's file of %llu bytes is above the limit of %llu", (unsigned long long)size,
                               (unsigned long long)m_maxFileSize)};
    std::string folder = m_filePath.substr(0, m_filePath.find_last_of('/') + 1);
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) throw Abort{errnoText("statvfs")};
    if (size > uint64_t(space.f_bavail) * uint64_t(space.f_frsize))
        throw Abort{fe::format("no room for the device's file of %llu bytes", (unsigned long long)size)};

    sendMessage(kOK);

    int fd = ::open(m_filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw Abort{errnoText(("open " + m_filePath).c_str())};
    FileGuard file(fd, m_filePath, true);
    if (::fchmod(fd, 0600) != 0) throw Abort{errnoText("fchmod")};

    uint8_t chunk[kChunkSize];
    uint64_t remaining = size;
    while (remaining > 0) {
        size_t length = remaining < kChunkSize ? size_t(remaining) : kChunkSize;
        receiveExactly(chunk, length);
        sendMessage(kOK);
        for (size_t written = 0; written < length;) {
            ssize_t n = ::write(fd, chunk + written, length - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Abort{errnoText(("write " + m_filePath).c_str())};
            written += size_t(n);
        }
        remaining -= length;
    }
    if (!file.closeAndKeep()) throw Abort{errnoText(("close " + m_filePath).c_str())};
}

bool BWExchange::sendFile()
{
    int fd = ::open(m_filePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) fe::logWarning("sync: nothing sent back; " + errnoText(("open " + m_filePath).c_str()));
        return false;
    }
    FileGuard file(fd, m_filePath, false);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        fe::logWarning("sync: nothing sent back; the merged file is not a plain file");
        return false;
    }
    // The device reads the size as a C int.
    if (info.st_size > INT_MAX) {
        fe::logWarning(fe::format("sync: nothing sent back; the merged file of %lld bytes is too large for the device",
                                  (long long)info.st_size));
        return false;
    }
    sendMessage(fe::format("%d", int(info.st_size)));
    receiveAcknowledgement(kShortAckLength);

    uint8_t chunk[kChunkSize];
    uint64_t remaining = uint64_t(info.st_size);
    while (remaining >= 1) {
        size_t length = remaining < kChunkSize ? size_t(remaining) : kChunkSize;
        for (size_t got = 0; got < length;) {
            ssize_t n = ::read(fd, chunk + got, length - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Abort{errnoText(("read " + m_filePath).c_str())};
            if (n == 0) throw Abort{"the merged file became shorter while it was sent"};
            got += size_t(n);
        }
        sendAll(chunk, length);
        receiveAcknowledgement(kChunkAckLength);
        remaining -= length;
    }
    return true;
}

void BWExchange::sendMessage(const std::string& text)
{
    sendAll(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void BWExchange::sendAll(const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL: a device that has gone away must not end the process.
        ssize_t n = ::send(m_socket, bytes, length, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            length -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait(POLLOUT);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            throw Abort{errnoText("send")};
        }
    }
}

size_t BWExchange::receiveSome(uint8_t* buffer, size_t capacity)
{
    for (;;) {
        ssize_t n = ::recv(m_socket, buffer, capacity, 0);
        if (n >= 0) return size_t(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait(POLLIN);
        } else if (errno != EINTR) {
            throw Abort{errnoText("recv")};
        }
    }
}

std::string BWExchange::receiveCommand()
{
    uint8_t buffer[kCommandLength];
    size_t have = 0;
    for (;;) {
        size_t got = receiveSome(buffer + have, kCommandLength - have);
        have += got;
        // The device closed its side: what came so far is the whole answer (an empty one, often).
        if (got == 0) break;
        size_t textLength = ::strnlen(reinterpret_cast<const char*>(buffer), have);
        std::string_view text(reinterpret_cast<const char*>(buffer), textLength);
        // The text ends at the first NUL, or at the limit; otherwise a part of an answer waits for
        // the rest.
        if (textLength < have || have == kCommandLength || !isProperPrefixOfAnswer(text)) break;
    }
    return std::string(reinterpret_cast<const char*>(buffer), ::strnlen(reinterpret_cast<const char*>(buffer), have));
}

std::string BWExchange::receiveAcknowledgement(size_t capacity)
{
    uint8_t buffer[kChunkAckLength];
    size_t got = receiveSome(buffer, capacity < sizeof buffer ? capacity : sizeof buffer);
    // An acknowledgement's content does not matter, but one that never comes means the device is
    // gone: nothing later could reach it.
    if (got == 0) throw Abort{"the device closed the connection"};
    return std::string(reinterpret_cast<const char*>(buffer), ::strnlen(reinterpret_cast<const char*>(buffer), got));
}

void BWExchange::receiveExactly(uint8_t* buffer, size_t length)
{
    for (size_t have = 0; have < length;) {
        size_t got = receiveSome(buffer + have, length - have);
        if (got == 0) throw Abort{"the device closed the connection inside a chunk"};
        have += got;
    }
}

void BWExchange::wait(short events)
{
    switch (m_host.waitFor(m_socket, events)) {
    case Wait::Ready:
        return;
    case Wait::TimedOut:
        throw Abort{"the device stopped answering (time-out)"};
    case Wait::Stopped:
        throw Abort{"the server is stopping"};
    case Wait::Failed:
        throw Abort{"waiting on the connection failed"};
    }
}
