#pragma once

// What the benchmarks on generated households share: work in a child process, the peak resident
// size, their own size options taken out of the command line, and the times kept for the figure
// lines printed after the runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Runs `work` in a child process and answers what it wrote to the pipe: generating a file or
// measuring a peak must not leave records, or the peak, in this process. The child reports its
// own error on stderr after `program`; this process raises `failure`.
inline std::string inChild(const char* program, const std::function<std::string()>& work,
                           const char* failure = "the child process failed")
{
    int pipes[2];
    if (::pipe(pipes) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipes[0]);
        ::close(pipes[1]);
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        ::close(pipes[0]);
        int status = 0;
        try {
            std::string answer = work();
            if (::write(pipes[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) status = 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
            status = 1;
        }
        ::close(pipes[1]);
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(pipes[1]);
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipes[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
    ::close(pipes[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(failure);
    return answer;
}

// The peak resident size of this process so far.
inline long peakKilobytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

// One "--name value" option of a benchmark: a count, or a seed.
class Option {
public:
    Option(const char* name, int& count) : m_name(name), m_count(&count) {}
    Option(const char* name, uint32_t& seed) : m_name(name), m_seed(&seed) {}

    const std::string& name() const { return m_name; }
    void take(const char* value) const
    {
        if (m_count)
            *m_count = std::atoi(value);
        else
            *m_seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    }

private:
    std::string m_name;
    int* m_count = nullptr;
    uint32_t* m_seed = nullptr;
};

// Takes the benchmark's own options, each followed by its value, out of the command line and
// leaves every other argument, in order, to Google Benchmark.
inline void takeOptions(int& argc, char** argv, std::initializer_list<Option> options)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const Option* found = nullptr;
        if (i + 1 < argc)
            for (const Option& option : options)
                if (option.name() == argv[i]) found = &option;
        if (found)
            found->take(argv[++i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

// Keeps each run's time per iteration, in milliseconds, by benchmark name, for the figure lines.
class Capture : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of the run, or -1 when it did not run (filtered out, or failed).
    double figure(const std::string& name) const
    {
        auto found = m_milliseconds.find(name);
        return found == m_milliseconds.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> m_milliseconds;
};

}  // namespace bench
