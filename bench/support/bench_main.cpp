/*
 * Starts Google Benchmark with reporters chosen from the command line. initialize() notes the
 * output flags in g_flags before the library parses them, and runSpecifiedBenchmarks() reads them
 * back, so it has to be called second. CSV reporters are wrapped so that runs are collected and
 * passed on together when the library finalizes; other formats go through the library's own
 * reporters unchanged.
 */
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvi::bench {
namespace {

struct OutputFlags {
    bool fileWanted = false;
    bool fileAsCsv = false;
};
OutputFlags g_flags;

// Holds every run and hands them to its reporter in one report at the end.
class WholeReport : public benchmark::BenchmarkReporter {
public:
    explicit WholeReport(std::unique_ptr<benchmark::BenchmarkReporter> inner) : m_inner(std::move(inner)) {}
    // The inner reporter writes its context right away, so it needs the streams before that.
    bool ReportContext(const Context &context) override
    {
        forwardStreams();
        return m_inner->ReportContext(context);
    }
    // Only stores copies; nothing reaches the inner reporter until Finalize().
    void ReportRuns(const std::vector<Run> &runs) override { m_runs.insert(m_runs.end(), runs.begin(), runs.end()); }
    void Finalize() override
    {
        forwardStreams();
        if (!m_runs.empty())
            m_inner->ReportRuns(m_runs);
        m_inner->Finalize();
    }

private:
    // The library sets the streams on this reporter, not on the inner one.
    void forwardStreams()
    {
        m_inner->SetOutputStream(&GetOutputStream());
        m_inner->SetErrorStream(&GetErrorStream());
    }
    std::unique_ptr<benchmark::BenchmarkReporter> m_inner;
    std::vector<Run> m_runs;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool isCsv(const benchmark::BenchmarkReporter *reporter)
{
    return dynamic_cast<const benchmark::CSVReporter *>(reporter) != nullptr;
}
std::unique_ptr<benchmark::BenchmarkReporter> csvReporter()
{
    return std::make_unique<benchmark::CSVReporter>();
}
#pragma GCC diagnostic pop

// The value of "--name=value" (or "-name=value"), if arg is that flag.
bool flagValue(std::string_view arg, std::string_view name, std::string_view *value)
{
    while (!arg.empty() && arg.front() == '-')
        arg.remove_prefix(1);
    // The check for '=' keeps a longer flag from matching a shorter name: in
    // "benchmark_out_format=csv" the character after "benchmark_out" is '_'.
    if (arg.size() <= name.size() || arg.substr(0, name.size()) != name || arg[name.size()] != '=')
        return false;
    *value = arg.substr(name.size() + 1);
    return true;
}

}  // namespace

// The scan comes first because benchmark::Initialize removes the flags it knows from argv.
void initialize(int *argc, char **argv)
{
    for (int i = 1; i < *argc; ++i) {
        std::string_view value;
        if (flagValue(argv[i], "benchmark_out", &value))
            g_flags.fileWanted = !value.empty();
        else if (flagValue(argv[i], "benchmark_out_format", &value))
            g_flags.fileAsCsv = value == "csv";
    }
    benchmark::Initialize(argc, argv);
}

std::size_t runSpecifiedBenchmarks()
{
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    if (isCsv(display.get()))
        display = std::make_unique<WholeReport>(std::move(display));
    std::unique_ptr<benchmark::BenchmarkReporter> file;
    // In any other case file stays null, and the library makes the file reporter itself from its
    // flags.
    if (g_flags.fileWanted && g_flags.fileAsCsv)
        file = std::make_unique<WholeReport>(csvReporter());
    return file ? benchmark::RunSpecifiedBenchmarks(display.get(), file.get())
                : benchmark::RunSpecifiedBenchmarks(display.get());
}

int runAll(int *argc, char **argv)
{
    initialize(argc, argv);
    runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

int runMain(int argc, char **argv)
{
    initialize(&argc, argv);
    // Stops before any benchmark has run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    runSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace morvi::bench
