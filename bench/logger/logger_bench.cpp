// One error record written to the log as the app writes it (a row with the
// call stack named), from a call chain as deep as a coroutine's: the cost of
// each of the rows that a range of unanswering addresses gives every minute.
#include "bench_main.h"
#include "core/services/logger/log_file_output.h"

#include <benchmark/benchmark.h>

namespace {

class DroppedBox : public LogBox {
public:
    void add(const QString &row) override { bytes += row.size(); }
    void flush() override {}
    QStringList values() override { return {}; }
    void close() override {}
    qint64 bytes = 0;
};

class Opener : public LogBoxOpener {
public:
    std::unique_ptr<LogBox> openLogBox(const QString &) override { return std::make_unique<DroppedBox>(); }
};

// Frames of their own, so that the chain is deep without recursion in one frame.
[[gnu::noinline]] void writeAt(int depth)
{
    if (depth > 0) {
        writeAt(depth - 1);
        benchmark::ClobberMemory();  // no tail call: every level keeps its frame
        return;
    }
    Log::e(QStringLiteral("HostRepositoryOnline - init(): connectionRepository failed"), QStringLiteral("Connection refused"));
}

void BM_ErrorRow(benchmark::State &state)
{
    Opener opener;
    auto out = LogFileOutput::create(QStringLiteral("morvi-client-log bench"), opener);
    out->console = [](const QString &) {};
    const auto previous = Log::setSink([&](const LogRecord &record) { out->output(record); });
    for (auto _ : state)
        writeAt(int(state.range(0)));
    Log::setSink(previous);
}
BENCHMARK(BM_ErrorRow)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    return morvi::bench::runMain(argc, argv);
}
