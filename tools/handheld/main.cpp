// handheld-sim: plays a handheld's Wi-Fi sync with the desktop, for tests and by hand.
// Exit status: 0 the exchange went as a handheld expects, 1 the desktop deviated (the message names
// the first unexpected byte), 2 bad arguments, 3 no connection, 4 the desktop hung up early,
// 5 the exchange ended otherwise than --expect said, 6 a file could not be read or written.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HandheldDatabase.h"
#include "HandheldSimulator.h"

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: handheld-sim [--host HOST] [--port PORT]\n"
                 "                    (--file PATH | --name NAME --serial SERIAL [--schema 19|18] [--write-db PATH])\n"
                 "                    [--save PATH] [--cancel first-question|second-question]\n"
                 "                    [--stall POINT] [--drop POINT] [--timeout SECONDS] [--expect ENDING] [--verbose]\n"
                 "points: first-question size chunk final-ack second-question download-size download-chunk failure-code\n"
                 "endings: merged nothing-sent-back failed cancelled dropped stalled server-closed\n");
}

// Replaces the contents of bytes with the whole file. False means that it could not be opened or
// that the stream went bad while reading; an empty file gives true and an empty vector.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Stream-buffer iterators take each byte as it is, whereas formatted extraction with >> would
    // skip whitespace bytes and damage a binary database.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Creates or truncates path and writes all the bytes, returning true only if every byte was
// accepted and the close succeeded. Mode 0600 applies only when the file is created; an existing
// file keeps its permissions. An empty vector skips the loop and leaves an empty file.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than asked, so each pass resumes at done. With 10 bytes, if
        // the first call takes 4, the next starts at offset 4 and asks for 6.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that interrupts the call before anything is written is no failure, so the same
        // range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // close stands first in the condition so that the descriptor is released even after a short
    // write; with the operands swapped, && would skip it.
    return ::close(fd) == 0 && done == bytes.size();
}

// Counts in decimal megabytes: 5,000,000 bytes in 2 s give 2.5. A time of zero gives 0.0 instead
// of a division by zero.
double megabytesPerSecond(size_t bytes, double seconds) { return seconds > 0 ? bytes / 1e6 / seconds : 0.0; }

}  // namespace

int main(int argc, char** argv)
{
    HandheldSimulator::Options options;
    std::string file, name, serial, savePath, writeDb, expectName;
    int schema = 19;
    bool verbose = false;
    // Records that --serial was given at all, which an empty serial string could not show.
    bool haveSerial = false;
    options.timeoutSeconds = 300;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the word after the current option and moves i onto it, so the loop's own ++i lands
        // on the next option. For "--port 9000" at i = 1 it returns argv[2] and leaves i at 2. The
        // word is taken even if it begins with dashes. With no word left, the program exits with
        // 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "handheld-sim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto point = [&]() {
            std::string text = value();
            auto found = HandheldSimulator::pointNamed(text);
            // None is refused even if pointNamed knows a name for it, since an option that names a
            // point must select a real one.
            if (!found || *found == HandheldSimulator::Point::None) {
                std::fprintf(stderr, "handheld-sim: unknown point \"%s\"\n", text.c_str());
                usage();
                std::exit(2);
            }
            return *found;
        };
        if (arg == "--host") {
            options.host = value();
        } else if (arg == "--port") {
            options.port = uint16_t(std::strtoul(value().c_str(), nullptr, 10));
        } else if (arg == "--file") {
            file = value();
        } else if (arg == "--name") {
            name = value();
        } else if (arg == "--serial") {
            serial = value();
            haveSerial = true;
        } else if (arg == "--schema") {
            // atoi turns text that is not a number into 0, which the schema check after the loop
            // rejects when a database is to be made.
            schema = std::atoi(value().c_str());
        } else if (arg == "--write-db") {
            writeDb = value();
        } else if (arg == "--save") {
            savePath = value();
        } else if (arg == "--cancel") {
            options.cancelAt = point();
            // point() accepts any named point, but cancelling is limited to the two questions, so
            // this narrows the choice further.
            if (options.cancelAt != HandheldSimulator::Point::FirstQuestion &&
                options.cancelAt != HandheldSimulator::Point::SecondQuestion) {
                std::fprintf(stderr, "handheld-sim: --cancel takes first-question or second-question\n");
                return 2;
            }
        } else if (arg == "--stall") {
            options.stallAt = point();
        } else if (arg == "--drop") {
            options.dropAt = point();
        } else if (arg == "--timeout") {
            options.timeoutSeconds = std::atof(value().c_str());
        } else if (arg == "--expect") {
            expectName = value();
            // Checked while parsing, so a misspelt ending stops with 2 before any exchange is run.
            if (!HandheldSimulator::endingNamed(expectName)) {
                std::fprintf(stderr, "handheld-sim: unknown ending \"%s\"\n", expectName.c_str());
                return 2;
            }
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "handheld-sim: unknown argument \"%s\"\n", arg.c_str());
            usage();
            return 2;
        }
    }

    // The two sides are equal when both sources are given or neither is, and both cases are
    // refused. With --file alone it compares true with false and goes on; --name or --serial alone
    // also passes here and is caught by the stricter check below.
    if (!file.empty() == (!name.empty() || haveSerial)) {
        std::fprintf(stderr, "handheld-sim: give either --file or --name with --serial\n");
        usage();
        return 2;
    }
    if (!file.empty()) {
        if (!readFile(file, options.database)) {
            std::fprintf(stderr, "handheld-sim: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
            return 6;
        }
    } else {
        if (name.empty() || !haveSerial || (schema != 18 && schema != 19)) {
            std::fprintf(stderr, "handheld-sim: a made database needs --name, --serial and --schema 19 or 18\n");
            return 2;
        }
        std::string error;
        if (!HandheldDatabase::make(name, serial, schema, options.database, error)) {
            std::fprintf(stderr, "handheld-sim: cannot make the database: %s\n", error.c_str());
            return 6;
        }
        // Written before the exchange starts, so the made database is on disk however the exchange
        // ends.
        if (!writeDb.empty() && !writeFile(writeDb, options.database)) {
            std::fprintf(stderr, "handheld-sim: cannot write %s: %s\n", writeDb.c_str(), std::strerror(errno));
            return 6;
        }
    }

    HandheldSimulator::Outcome outcome = HandheldSimulator(options).run();
    // The transcript is printed only once run() has returned, ahead of the line that reports the
    // ending.
    if (verbose)
        for (const std::string& line : outcome.transcript) std::printf("%s\n", line.c_str());

    const char* ending = HandheldSimulator::endingName(outcome.ending);
    switch (outcome.ending) {
    case HandheldSimulator::Ending::Merged:
        std::printf("merged: sent %zu bytes in %.3f s (%.1f MB/s), received %zu bytes in %.3f s (%.1f MB/s)\n",
                    options.database.size(), outcome.uploadSeconds,
                    megabytesPerSecond(options.database.size(), outcome.uploadSeconds), outcome.received.size(),
                    outcome.downloadSeconds, megabytesPerSecond(outcome.received.size(), outcome.downloadSeconds));
        // Received bytes are saved only for a merged ending, and before the --expect check, so the
        // file is written even when that check then returns 5.
        if (!savePath.empty() && !writeFile(savePath, outcome.received)) {
            std::fprintf(stderr, "handheld-sim: cannot write %s: %s\n", savePath.c_str(), std::strerror(errno));
            return 6;
        }
        break;
    case HandheldSimulator::Ending::Failed:
        std::printf("failed: the desktop answered %s\n", outcome.failureCode.c_str());
        break;
    // A deviation or a failed connection returns at once, so --expect cannot change status 1 or 3.
    case HandheldSimulator::Ending::Deviation:
        std::fprintf(stderr, "handheld-sim: deviation: %s\n", outcome.message.c_str());
        return 1;
    case HandheldSimulator::Ending::ConnectFailed:
        std::fprintf(stderr, "handheld-sim: %s\n", outcome.message.c_str());
        return 3;
    case HandheldSimulator::Ending::ServerClosed:
        std::fprintf(stderr, "handheld-sim: %s\n", outcome.message.c_str());
        // An early hang-up is a success only when --expect names it. With any other expectation,
        // or none, the status is 4 rather than 5.
        if (expectName != ending) return 4;
        break;
    default:
        std::printf("%s\n", ending);
        break;
    }
    // Without --expect, the endings that reach this point all return 0, a failed one included. The
    // comparison is between a std::string and a C string, so it compares text, not pointers.
    if (!expectName.empty() && expectName != ending) {
        std::fprintf(stderr, "handheld-sim: the exchange ended \"%s\", not \"%s\"\n", ending, expectName.c_str());
        return 5;
    }
    return 0;
}
