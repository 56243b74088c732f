#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Plays a handheld that syncs with the desktop over Wi-Fi: it connects, answers the desktop's
// questions, sends its database and takes the merged one back, checking every byte the desktop
// sends against what a handheld expects. Written from the device's side of the protocol and
// sharing no code with the desktop's server, so that tests of the server check it rather than
// mirror it.
//
// The device can be told to cancel at either question, or to stall or drop the connection at a
// point. One run() is one exchange; it blocks (real time) and is meant for its own thread.
class HandheldSimulator {
public:
    // Moments of the exchange, in order, at which the device can be made to misbehave.
    enum class Point {
        None,
        FirstQuestion,   // "SendiPhoneDatabase" arrived; the answer is not sent yet
        Size,            // the "OK" to "FileSend" arrived; the size is not sent yet
        Chunk,           // half of the first chunk is sent
        FinalAck,        // the last chunk was acknowledged; the closing "OK" is not sent yet
        SecondQuestion,  // "RecieveSyncedDatabase" arrived; the answer is not sent yet
        DownloadSize,    // the merged file's size arrived; its "OK" is not sent yet
        DownloadChunk,   // the merged file's first chunk arrived; its "OK" is not sent yet
        FailureCode,     // "SyncFailed" arrived; its "OK" is not sent yet
    };
    static const char* pointName(Point point);
    static std::optional<Point> pointNamed(const std::string& name);

    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = 6675;
        std::vector<uint8_t> database;  // the file the device sends
        Point cancelAt = Point::None;   // FirstQuestion or SecondQuestion: answer "SyncHasToStop"
        Point stallAt = Point::None;    // stop talking there and wait for the desktop to hang up
        Point dropAt = Point::None;     // close the connection there
        double timeoutSeconds = 30.0;   // real seconds to wait for any one thing from the desktop
        // Called on run()'s thread at every point reached, before the device acts there.
        std::function<void(Point)> onPoint;
    };

    enum class Ending {
        Merged,             // the merged file came back, then "EndConnection" and the end of the connection
        NothingSentBack,    // "EndConnection" came right after the device asked for the merged file
        Failed,             // "SyncFailed" with a code (failureCode), then "EndConnection"
        Cancelled,          // the device cancelled and got "EndConnection"
        Dropped,            // the device dropped the connection as told
        Stalled,            // the device stalled as told and the desktop hung up
        ServerClosed,       // the desktop hung up where a message was expected
        Deviation,          // the desktop said something a handheld does not expect
        ConnectFailed,
    };
    static const char* endingName(Ending ending);
    static std::optional<Ending> endingNamed(const std::string& name);

    struct Outcome {
        Ending ending = Ending::ConnectFailed;
        std::string failureCode;            // "00000001" or "00000007" when Failed
        std::vector<uint8_t> received;      // the merged file when Merged
        std::string message;                // what went wrong, naming the first unexpected byte
        std::vector<std::string> transcript;  // "S: OK", "D: FileSend", "S: <4096 bytes>", "S: <end>"...
        double uploadSeconds = 0.0;         // from "FileSend" to the last chunk's "OK"
        double downloadSeconds = 0.0;       // from the device's "FileSend" to "EndConnection"
    };

    explicit HandheldSimulator(Options options);
    Outcome run();

private:
    struct Stop;

    void exchange();
    void upload();
    void download();
    void failure();
    void at(Point point);

    void say(const std::string& text);
    void sendBytes(const uint8_t* bytes, size_t length, const std::string& transcriptLine);
    size_t expectOneOf(const std::vector<std::string>& messages, const std::string& context);
    void expect(const std::string& message, const std::string& context);
    void expectEnd(const std::string& context);
    void receiveBytes(uint8_t* buffer, size_t length, const std::string& context);
    void waitReadable(const std::string& context);
    [[noreturn]] void deviate(const std::string& message);
    [[noreturn]] void serverClosed(const std::string& context);

    Options m_options;
    Outcome m_outcome;
    int m_socket = -1;
};
