/*
 * Plays the device's half of a sync over a blocking TCP socket, as a strict lock-step
 * conversation. After connecting, control goes through the first question and the upload, then to
 * the download or the failure branch, depending on the desktop's answer. The sending and receiving
 * helpers append to a shared transcript as they go. An exchange that ends early fills in the
 * outcome and throws a private marker type, which the public entry point catches, so the steps in
 * between need no error checks. The socket is a member shared by all steps, and -1 means there is
 * none to close.
 */
#include "HandheldSimulator.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Chunk size in both directions. Each chunk is acknowledged by itself, so both sides must cut the
// file at the same places.
constexpr size_t kChunk = 4096;

struct PointName {
    HandheldSimulator::Point point;
    const char* name;
};
// Serves both directions of the name lookup, so a new point needs one entry here. Names must be
// unique, as the first match wins.
constexpr PointName kPointNames[] = {
    {HandheldSimulator::Point::None, "none"},
    {HandheldSimulator::Point::FirstQuestion, "first-question"},
    {HandheldSimulator::Point::Size, "size"},
    {HandheldSimulator::Point::Chunk, "chunk"},
    {HandheldSimulator::Point::FinalAck, "final-ack"},
    {HandheldSimulator::Point::SecondQuestion, "second-question"},
    {HandheldSimulator::Point::DownloadSize, "download-size"},
    {HandheldSimulator::Point::DownloadChunk, "download-chunk"},
    {HandheldSimulator::Point::FailureCode, "failure-code"},
};

struct EndingName {
    HandheldSimulator::Ending ending;
    const char* name;
};
// Searched by ending and by name, like the table of points.
constexpr EndingName kEndingNames[] = {
    {HandheldSimulator::Ending::Merged, "merged"},
    {HandheldSimulator::Ending::NothingSentBack, "nothing-sent-back"},
    {HandheldSimulator::Ending::Failed, "failed"},
    {HandheldSimulator::Ending::Cancelled, "cancelled"},
    {HandheldSimulator::Ending::Dropped, "dropped"},
    {HandheldSimulator::Ending::Stalled, "stalled"},
    {HandheldSimulator::Ending::ServerClosed, "server-closed"},
    {HandheldSimulator::Ending::Deviation, "deviation"},
    {HandheldSimulator::Ending::ConnectFailed, "connect-failed"},
};

// Shows printable ASCII with its character and other bytes in hex only: 0x41 gives 0x41 'A', while
// 0x0a gives 0x0a, so control bytes cannot garble a message.
std::string describeByte(uint8_t byte)
{
    char text[32];
    if (byte >= 0x20 && byte < 0x7f)
        std::snprintf(text, sizeof text, "0x%02x '%c'", byte, char(byte));
    else
        std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Joins the quoted messages for an error text: two give "a" or "b", three give "a", "b" or "c".
std::string alternatives(const std::vector<std::string>& messages)
{
    std::string result;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (i) result += i + 1 == messages.size() ? " or " : ", ";
        result += quoted(messages[i]);
    }
    return result;
}

// Uses the steady clock, so a change of the system time during an exchange cannot distort the
// durations.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Ends run(): the outcome is already filled in.
struct HandheldSimulator::Stop {};

// A value missing from the table falls back to "none".
const char* HandheldSimulator::pointName(Point point)
{
    for (const auto& entry : kPointNames)
        if (entry.point == point) return entry.name;
    return "none";
}

// Matches exactly, including case; an unknown name gives nullopt, which differs from the valid
// answer Point::None.
std::optional<HandheldSimulator::Point> HandheldSimulator::pointNamed(const std::string& name)
{
    for (const auto& entry : kPointNames)
        if (name == entry.name) return entry.point;
    return std::nullopt;
}

const char* HandheldSimulator::endingName(Ending ending)
{
    for (const auto& entry : kEndingNames)
        if (entry.ending == ending) return entry.name;
    return "";
}

std::optional<HandheldSimulator::Ending> HandheldSimulator::endingNamed(const std::string& name)
{
    for (const auto& entry : kEndingNames)
        if (name == entry.name) return entry.ending;
    return std::nullopt;
}

HandheldSimulator::HandheldSimulator(Options options) : m_options(std::move(options)) {}

// Starts from a fresh outcome, so the same object can run again. Failures of lookup and connection
// return directly; everything later ends through the common close at the bottom.
HandheldSimulator::Outcome HandheldSimulator::run()
{
    m_outcome = Outcome();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Restricted to IPv4 streams to match the socket created below. Only the first address found
    // is tried.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(m_options.port);
    if (int error = ::getaddrinfo(m_options.host.c_str(), port.c_str(), &hints, &found); error != 0) {
        m_outcome.ending = Ending::ConnectFailed;
        m_outcome.message = m_options.host + ": " + ::gai_strerror(error);
        return m_outcome;
    }
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0 || ::connect(m_socket, found->ai_addr, found->ai_addrlen) != 0) {
        m_outcome.ending = Ending::ConnectFailed;
        // The text is built from errno before the cleanup calls, which could overwrite it.
        m_outcome.message = "connect to " + m_options.host + ":" + port + ": " + std::strerror(errno);
        ::freeaddrinfo(found);
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        return m_outcome;
    }
    ::freeaddrinfo(found);
    // Stop carries no data: whoever throws it has already set the ending. Catching it here lets a
    // deliberate drop, a stall and a protocol error all leave by the same path as a normal finish.
    try {
        exchange();
    } catch (const Stop&) {
    }
    // A device that dropped the connection has already closed the socket and set it to -1, so it
    // is not closed twice.
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    return m_outcome;
}

void HandheldSimulator::exchange()
{
    expect("SendiPhoneDatabase", "the desktop's first message");
    at(Point::FirstQuestion);
    // Cancelling is still a complete conversation: the desktop must answer and then hang up before
    // the outcome counts as Cancelled.
    if (m_options.cancelAt == Point::FirstQuestion) {
        say("SyncHasToStop");
        expect("EndConnection", "the answer to \"SyncHasToStop\"");
        expectEnd("after \"EndConnection\"");
        m_outcome.ending = Ending::Cancelled;
        return;
    }
    upload();
    // The index follows the order of the list: 0 means the merged file is on offer, 1 that the
    // sync failed.
    size_t answer = expectOneOf({"RecieveSyncedDatabase", "SyncFailed"}, "the desktop's word after the upload");
    if (answer == 0)
        download();
    else
        failure();
}

// Announces the file, sends its size in decimal, then sends one chunk per acknowledgement. A file
// of 10000 bytes goes out as 4096, 4096 and 1808 bytes. An empty one announces 0, skips the loop
// and goes straight to the closing "OK".
void HandheldSimulator::upload()
{
    auto start = std::chrono::steady_clock::now();
    say("FileSend");
    expect("OK", "the answer to \"FileSend\"");
    at(Point::Size);
    const std::vector<uint8_t>& file = m_options.database;
    say(std::to_string(file.size()));
    expect("OK", "the answer to the size");
    for (size_t offset = 0, index = 1; offset < file.size(); offset += kChunk, ++index) {
        size_t length = std::min(kChunk, file.size() - offset);
        const uint8_t* chunk = file.data() + offset;
        // The first chunk is split only when the device is to drop or stall there, so the desktop
        // is left with an incomplete chunk: 2048 of 4096 bytes. In an ordinary run this point is
        // not visited, so onPoint is not called for it.
        if (offset == 0 && (m_options.dropAt == Point::Chunk || m_options.stallAt == Point::Chunk)) {
            size_t half = length / 2;
            sendBytes(chunk, half, "D: <" + std::to_string(half) + " bytes>");
            at(Point::Chunk);
            chunk += half;
            length -= half;
        }
        sendBytes(chunk, length, "D: <" + std::to_string(length) + " bytes>");
        expect("OK", "the acknowledgement of chunk " + std::to_string(index));
    }
    // Taken before the next point, so time spent in its callback or in a stall there does not
    // count as upload.
    m_outcome.uploadSeconds = secondsSince(start);
    at(Point::FinalAck);
    say("OK");
}

// Asks for the merged file and accepts either a size or "EndConnection" as the reply. The two are
// told apart by the first byte, since a size can only start with a digit.
void HandheldSimulator::download()
{
    at(Point::SecondQuestion);
    if (m_options.cancelAt == Point::SecondQuestion) {
        say("SyncHasToStop");
        expect("EndConnection", "the answer to \"SyncHasToStop\"");
        expectEnd("after \"EndConnection\"");
        m_outcome.ending = Ending::Cancelled;
        return;
    }
    auto start = std::chrono::steady_clock::now();
    say("FileSend");

    // One receive, as the handheld does: the size as decimal digits, or "EndConnection" when the
    // desktop has nothing to send.
    const std::string context = "the answer to the second \"FileSend\"";
    waitReadable(context);
    char buffer[16];
    ssize_t got;
    do {
        got = ::recv(m_socket, buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    // serverClosed throws, so the text below has at least one byte and its first character can be
    // read.
    if (got <= 0) serverClosed(context);
    std::string text(buffer, size_t(got));
    if (text[0] == 'E') {
        const std::string end = "EndConnection";
        // Bytes past the end of the word are refused too: "EndConnectionX" deviates at offset 13.
        for (size_t i = 0; i < text.size(); ++i)
            if (i >= end.size() || text[i] != end[i])
                deviate("unexpected byte " + describeByte(uint8_t(text[i])) + " at offset " + std::to_string(i) +
                        " of " + context + "; expected \"EndConnection\"");
        if (text.size() < end.size()) {
            // The rest of the word, byte by byte.
            std::string rest = end.substr(text.size());
            // If only "EndC" came in the first receive, this waits for "onnection". The helper
            // records that fragment as its own line, which is taken off again so that the
            // transcript shows the whole word once.
            expect(rest, context);
            m_outcome.transcript.pop_back();
        }
        m_outcome.transcript.push_back("S: EndConnection");
        expectEnd("after \"EndConnection\"");
        m_outcome.ending = Ending::NothingSentBack;
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // Refuses leading zeros, though a plain "0" passes, and more than ten digits. The limit
        // also means the conversion below cannot overflow.
        if (!digit || (i == 1 && text[0] == '0') || i >= 10)
            deviate("unexpected byte " + describeByte(uint8_t(text[i])) + " at offset " + std::to_string(i) + " of " +
                    context + "; expected the size in decimal digits");
    }
    unsigned long long size = std::stoull(text);
    // Ten digits can still exceed an int: 2147483647 passes and 2147483648 does not. The check
    // comes before the buffer is allocated, so an absurd size costs no memory.
    if (size > INT_MAX) deviate("the size " + text + " is larger than a handheld can take");
    m_outcome.transcript.push_back("S: " + text);
    at(Point::DownloadSize);
    say("OK");

    std::vector<uint8_t> file(size);
    for (size_t offset = 0, index = 1; offset < file.size(); offset += kChunk, ++index) {
        // The last chunk may be shorter, and asking for exactly the remaining length keeps the
        // closing word out of the file's bytes. A size of 0 skips the loop and goes from "OK" to
        // "EndConnection".
        size_t length = std::min(kChunk, file.size() - offset);
        receiveBytes(file.data() + offset, length, "chunk " + std::to_string(index) + " of the merged file");
        m_outcome.transcript.push_back("S: <" + std::to_string(length) + " bytes>");
        if (offset == 0) at(Point::DownloadChunk);
        say("OK");
    }
    expect("EndConnection", "the word after the merged file");
    m_outcome.downloadSeconds = secondsSince(start);
    expectEnd("after \"EndConnection\"");
    // Handed over only after the connection has ended properly, so an exchange that breaks off
    // never leaves a partial file in the outcome.
    m_outcome.received = std::move(file);
    m_outcome.ending = Ending::Merged;
}

// Two acknowledgements are due here, one for "SyncFailed" and one for the code. Any other code is
// a deviation.
void HandheldSimulator::failure()
{
    at(Point::FailureCode);
    say("OK");
    size_t code = expectOneOf({"00000001", "00000007"}, "the failure code");
    m_outcome.failureCode = code == 0 ? "00000001" : "00000007";
    say("OK");
    expect("EndConnection", "the word after the failure code");
    expectEnd("after \"EndConnection\"");
    m_outcome.ending = Ending::Failed;
}

// Marks a moment in the exchange. The callback runs first, so a test can act before the device
// drops or stalls. When either is due here the call does not return, and a drop takes precedence
// over a stall set for the same point.
void HandheldSimulator::at(Point point)
{
    if (m_options.onPoint) m_options.onPoint(point);
    if (m_options.dropAt == point) {
        m_outcome.transcript.push_back("D: <drop>");
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        // Tells run() that there is nothing left to close.
        m_socket = -1;
        m_outcome.ending = Ending::Dropped;
        throw Stop{};
    }
    if (m_options.stallAt == point) {
        m_outcome.transcript.push_back("D: <stall>");
        const std::string context = std::string("the stall at ") + pointName(point);
        // The stall is bounded by the usual timeout: a desktop that keeps the connection open too
        // long gives a Deviation, not Stalled. A received byte is a deviation as well, while an
        // end or an error on the socket counts as hanging up.
        waitReadable(context);
        uint8_t byte;
        ssize_t got = ::recv(m_socket, &byte, 1, 0);
        if (got > 0)
            deviate("unexpected byte " + describeByte(byte) + " during " + context +
                    "; expected the desktop to hang up");
        m_outcome.transcript.push_back("S: <end>");
        m_outcome.ending = Ending::Stalled;
        throw Stop{};
    }
}

void HandheldSimulator::say(const std::string& text)
{
    // Lock-step: nothing may come from the desktop before the device has answered.
    pollfd fd{m_socket, POLLIN, 0};
    // A zero timeout only looks at what has already arrived. Peeking tells real data from a closed
    // connection, which also polls as readable; a closed one is left for the send or the next
    // receive to report.
    if (::poll(&fd, 1, 0) > 0) {
        uint8_t byte;
        if (::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
            deviate("unexpected byte " + describeByte(byte) + " from the desktop before the device's " + quoted(text));
    }
    sendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "D: " + text);
}

void HandheldSimulator::sendBytes(const uint8_t* bytes, size_t length, const std::string& transcriptLine)
{
    // Recorded before sending, so the transcript shows what the device attempted even if the
    // connection breaks midway.
    m_outcome.transcript.push_back(transcriptLine);
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process. A send may also take only part of the data, hence
        // the loop.
        ssize_t sent = ::send(m_socket, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) serverClosed("while the device sent " + transcriptLine.substr(3));
        bytes += sent;
        length -= size_t(sent);
    }
}

// Reads one byte at a time, so nothing beyond the matched message is consumed, and returns the
// index of the match. No message may be the beginning of another, because the shorter one would
// win at once.
size_t HandheldSimulator::expectOneOf(const std::vector<std::string>& messages, const std::string& context)
{
    std::string got;
    for (;;) {
        waitReadable(context);
        uint8_t byte;
        ssize_t n = ::recv(m_socket, &byte, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (got.empty()) serverClosed(context);
            deviate("the desktop hung up after " + quoted(got) + " in " + context + "; expected " +
                    alternatives(messages));
        }
        got.push_back(char(byte));
        // Reading goes on while at least one candidate still starts with the received text. With
        // the two failure codes, seven zeros fit both; an eighth byte of '5' fits neither and is
        // reported at offset 7.
        bool partial = false;
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i] == got) {
                m_outcome.transcript.push_back("S: " + got);
                return i;
            }
            if (messages[i].compare(0, got.size(), got) == 0) partial = true;
        }
        if (!partial)
            deviate("unexpected byte " + describeByte(byte) + " at offset " + std::to_string(got.size() - 1) + " of " +
                    context + "; expected " + alternatives(messages));
    }
}

void HandheldSimulator::expect(const std::string& message, const std::string& context)
{
    expectOneOf({message}, context);
}

// Takes an error such as a reset for the end of the connection too; only an extra byte is a
// deviation.
void HandheldSimulator::expectEnd(const std::string& context)
{
    waitReadable(context);
    uint8_t byte;
    ssize_t n;
    do {
        n = ::recv(m_socket, &byte, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) deviate("unexpected byte " + describeByte(byte) + " " + context + "; expected the end of the connection");
    m_outcome.transcript.push_back("S: <end>");
}

// Collects exactly `length` bytes, since TCP may deliver a chunk in several pieces. The timeout
// starts anew for each piece, so it limits silence rather than the whole transfer.
void HandheldSimulator::receiveBytes(uint8_t* buffer, size_t length, const std::string& context)
{
    for (size_t have = 0; have < length;) {
        waitReadable(context);
        ssize_t n = ::recv(m_socket, buffer + have, length - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) serverClosed(context);
        have += size_t(n);
    }
}

void HandheldSimulator::waitReadable(const std::string& context)
{
    pollfd fd{m_socket, POLLIN, 0};
    // Rounding up keeps a tiny positive timeout from becoming 0, which would not wait at all:
    // 0.0004 s becomes 1 ms. Zero or a negative value waits without limit.
    int milliseconds = m_options.timeoutSeconds > 0 ? int(std::ceil(m_options.timeoutSeconds * 1000)) : -1;
    for (;;) {
        int ready = ::poll(&fd, 1, milliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) return;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", m_options.timeoutSeconds);
        deviate(std::string("nothing from the desktop within ") + seconds + " s while waiting for " + context);
    }
}

// Never returns, so callers can go on as if their check had passed.
void HandheldSimulator::deviate(const std::string& message)
{
    m_outcome.ending = Ending::Deviation;
    m_outcome.message = message;
    throw Stop{};
}

// For a connection that ends where the device still needed something. The end is recorded in the
// transcript here, since these paths do not go through expectEnd.
void HandheldSimulator::serverClosed(const std::string& context)
{
    m_outcome.ending = Ending::ServerClosed;
    m_outcome.message = "the desktop hung up instead of " + context;
    m_outcome.transcript.push_back("S: <end>");
    throw Stop{};
}
