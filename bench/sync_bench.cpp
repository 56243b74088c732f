// bench-links: bw_sync handheld_simulator
// A 20 MB database over loopback, each way, through the server's stop-and-wait chunks: the device
// side is the handheld simulator, which times its upload and the download of the merged file.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "BWServer.h"
#include "FeMainQueue.h"
#include "FeThread.h"
#include "HandheldSimulator.h"

namespace {

// Times whole sync exchanges in one process: a server on the main thread's queue and, for each
// iteration, a simulated device on a new thread that connects to it over loopback. The delegate
// completes the merge at once with the device's own file, so transfer dominates the work. The
// device's thread and the delegate each signal their end, and an iteration waits for both. Upload
// and download seconds come from the simulator's outcome and are averaged over the runs.
constexpr size_t kFileSize = 20 * 1000 * 1000;

// Leaves the device's file as the merged one, so the same 20 MB go back.
class PassThroughDelegate : public SyncServerDelegate {
public:
    std::atomic<int> ended{0};
    void connectionReceived() override {}
    void databaseReceived(const std::string&, BWMergeReply reply) override { reply.complete(0); }
    void SyncHasCancelled() override {}
    void exchangeEnded(const BWExchangeEnd&) override { ++ended; }
    void publicationFailed(int) override {}
};

void loopbackExchange(benchmark::State& state)
{
    fe::markMainThread();
    PassThroughDelegate delegate;
    BWServerSettings settings;
    settings.address = "127.0.0.1";
    settings.staticPort = 0;
    BWServer server(settings);
    server.setDelegate(&delegate);
    server.start();

    HandheldSimulator::Options options;
    // Read after start(), since the setting of 0 names no port to dial.
    options.port = server.staticPort();
    options.database.resize(kFileSize);
    // i * 31 alone repeats every 256 bytes; the shifted term adds one per 4096, so byte 0 is 0 and
    // byte 4096 is 1.
    for (size_t i = 0; i < kFileSize; ++i) options.database[i] = uint8_t(i * 31 + (i >> 12));

    double upload = 0, download = 0;
    int runs = 0;
    for (auto _ : state) {
        // Taken before the device starts, so an end counted in an earlier iteration cannot satisfy
        // this wait.
        int before = delegate.ended.load();
        std::atomic<bool> done{false};
        HandheldSimulator::Outcome outcome;
        std::thread device([&] {
            outcome = HandheldSimulator(options).run();
            done = true;
            // Posted after done is set, so the main queue has something to handle once the
            // condition may hold.
            fe::MainQueue::post([] {});
        });
        fe::MainQueue::runUntil([&] { return done.load() && delegate.ended.load() > before; }, 600);
        // The join also makes outcome, a plain variable written by the thread, readable here.
        device.join();
        if (outcome.ending != HandheldSimulator::Ending::Merged || outcome.received.size() != kFileSize) {
            state.SkipWithError(("exchange failed: " + outcome.message).c_str());
            break;
        }
        upload += outcome.uploadSeconds;
        download += outcome.downloadSeconds;
        ++runs;
    }
    // Without a completed run the averages would divide by zero.
    if (runs == 0) return;
    double megabytes = kFileSize / 1e6;
    upload /= runs;
    download /= runs;
    state.counters["upload_s"] = upload;
    state.counters["upload_MB/s"] = megabytes / upload;
    state.counters["download_s"] = download;
    state.counters["download_MB/s"] = megabytes / download;
    std::printf("20 MB loopback exchange: to the desktop %.3f s (%.1f MB/s), back to the device %.3f s (%.1f MB/s)\n",
                upload, megabytes / upload, download, megabytes / download);
}

// A fixed count skips the library's trial runs, so the summary line prints once per repetition.
BENCHMARK(loopbackExchange)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
