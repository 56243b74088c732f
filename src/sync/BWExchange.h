#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "SyncServerDelegate.h"

// One exchange with a handheld, from the server's first message to its last, in the handheld's
// lock-step protocol: plain ASCII messages with no terminator, each answered before the next is
// sent, and the database files in 4096-byte chunks that are each acknowledged.
//
// Runs on the server thread, which owns the connected socket (non-blocking); the host supplies the
// waits (with the inactivity time-out and the server's stop) and the main-thread hand-offs. Any
// transport failure ends the exchange at once without another message; the caller closes the
// socket afterwards. Nothing throws out of run().
class BWExchange {
public:
    enum class Wait { Ready, TimedOut, Stopped, Failed };

    class Host {
    public:
        virtual ~Host() = default;
        // Waits until `socket` is ready for `events` (POLLIN or POLLOUT).
        virtual Wait waitFor(int socket, short events) = 0;
        // Hands the received file to the delegate and waits for its result; empty when the wait
        // was cut off (the server is stopping).
        virtual std::optional<int> requestMerge(const std::string& path) = 0;
        // The device answered "SyncHasToStop".
        virtual void deviceCancelled() = 0;
    };

    // `filePath` receives the device's file and is where the merged file is sent from.
    BWExchange(Host& host, int socket, std::string filePath, uint64_t maxFileSize);

    BWExchangeEnd run();

private:
    struct Abort;

    void exchange(BWExchangeEnd& end);
    bool sendBack();
    void sendFailure(const char* code);
    void receiveFile();
    bool sendFile();

    void sendMessage(const std::string& text);
    void sendAll(const uint8_t* bytes, size_t length);
    size_t receiveSome(uint8_t* buffer, size_t capacity);
    std::string receiveCommand();
    std::string receiveAcknowledgement(size_t capacity);
    void receiveExactly(uint8_t* buffer, size_t length);
    void wait(short events);

    Host& m_host;
    int m_socket;
    std::string m_filePath;
    uint64_t m_maxFileSize;
};
