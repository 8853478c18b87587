// Throughput of the OCP.1 codec and the command engine: commands encoded,
// response and notification PDUs decoded, per second; the largest case is a
// routing write of a 28 x 28 matrix (784 commands in one PDU). The encoding
// cases count the heap allocations per PDU (malloc, calloc, realloc).
#include "bench_main.h"
#include "core/aes70/helper/matrix_coordinate_number.h"
#include "core/aes70/oca/data_types/oca_mute_state.h"
#include "core/aes70/ocp1/commander.h"
#include "core/aes70/ocp1/ocp1_command.h"
#include "core/aes70/ocp1/ocp1_notification.h"
#include "core/aes70/ocp1/ocp1_response.h"

#include <QCoreApplication>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>

namespace {
// Counts calls to the three replaced allocation functions from whatever thread makes them, hence
// the atomic. Relaxed order is enough because the counter guards no other data.
std::atomic<long long> g_allocations{0};
}  // namespace

// Every heap allocation, Qt's containers (which call malloc) included.
extern "C" {
// These are glibc's own entry points. The replacements below forward to them, since calling malloc
// from inside malloc would recurse without end. free is not replaced and still fits, because the
// blocks come from glibc's heap as before.
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *malloc(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
// A call counts once even when the block grows in place, so a buffer that grows step by step adds
// one per step.
void *realloc(void *p, std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}

namespace {
// Heap allocations between its start and the report, per iteration.
class AllocationCounter {
public:
    // The start value is taken here, so where a case constructs the counter decides what is
    // counted: what was allocated earlier is left out.
    AllocationCounter() : m_start(g_allocations.load()) {}
    void report(benchmark::State &state) const
    {
        // Both sides are converted to double before dividing, so 3 allocations over 2 iterations
        // give 1.5, not 1. Call it after the loop, when the iteration count is final.
        state.counters["allocs/PDU"] = benchmark::Counter(double(g_allocations.load() - m_start) / double(state.iterations()));
    }

private:
    long long m_start;
};

constexpr int kMatrix = 28;

QList<quint32> crosspoints()
{
    QList<quint32> out;
    for (int c = 0; c < kMatrix; ++c)
        for (int r = 0; r < kMatrix; ++r)
            out.append(quint32(crosspointObjectNumber(c, r)));
    return out;
}

// Appends v with the most significant byte first, as OCP.1 expects: 11 becomes 00 00 00 0B.
void put32(QByteArray &b, quint32 v)
{
    char buf[4];
    qToBigEndian(v, buf);
    b.append(buf, 4);
}

// A response PDU answering `count` commands from handle `first` on, each
// with one mute-state byte.
QByteArray responses(int count, quint32 first)
{
    // The body is built first because the header carries its size.
    QByteArray body;
    for (int i = 0; i < count; ++i) {
        // The size of one response counts itself: 4 bytes size, 4 bytes handle, then status,
        // parameter count and value with one byte each, 11 in all.
        put32(body, 11);
        // Handles run on without gaps: first 1 and count 3 answer the commands 1, 2 and 3.
        put32(body, first + i);
        body.append(char(0)).append(char(1)).append(char(2));
    }
    // The explicit length 3 is needed, as the zero bytes would otherwise end the string after its
    // first byte.
    QByteArray pdu("\x3B\x00\x00", 3);
    // The PDU size leaves out the leading sync byte: 2 bytes version, 4 size, 1 type and 2 count
    // make 9. One response gives 9 + 11 = 20 in a PDU of 21 bytes.
    put32(pdu, 9 + body.size());
    // The count is split into high and low byte: 784 is 0x0310 and becomes 03 10.
    pdu.append(char(3)).append(char(count >> 8)).append(char(count & 0xFF));
    return pdu + body;
}

QByteArray notifications(int count)
{
    QByteArray body;
    for (int i = 0; i < count; ++i) {
        // Each entry is the same 33 bytes (66 hex digits), so 100 entries give a body of 3300 and
        // a PDU size of 3309.
        body += QByteArray::fromHex("00000021000027750005000102000106000027750001000100040001BFC0000001");
    }
    QByteArray pdu("\x3B\x00\x00", 3);
    put32(pdu, 9 + body.size());
    pdu.append(char(2)).append(char(count >> 8)).append(char(count & 0xFF));
    return pdu + body;
}

// Each case builds its commands inside the loop, as the app does for a write.
void BM_EncodeMuteCommand(benchmark::State &state)
{
    quint32 handle = 0;
    const AllocationCounter allocations;
    for (auto _ : state) {
        // The stream is new in each iteration, so the growth of its buffer is part of the count
        // per PDU.
        BinaryStream s;
        Ocp1CommandPdu({Ocp1Command(4, ++handle, 2, 1, QList<Ocp1Parameter>{OcaMuteState(OcaMuteState::unmuted)}, 10101)}).serialize(s);
        benchmark::DoNotOptimize(s.written().constData());
    }
    allocations.report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeMuteCommand);

// One SetState with its one-byte parameter, built and encoded into a
// message buffer that is reused.
void BM_EncodeSetStateOneByte(benchmark::State &state)
{
    quint32 handle = 0;
    // The stream lives outside the loop. What its buffer allocates in the first iteration is
    // spread over all iterations in the report.
    BinaryStream s;
    const AllocationCounter allocations;
    for (auto _ : state) {
        s.clearWritten();
        const Ocp1Command command(4, ++handle, 2, Ocp1Parameter(OcaMuteState(OcaMuteState::unmuted)), 10101);
        // The span views the single command in place, so no list is needed to hold it.
        Ocp1CommandPdu::write(s, std::span(&command, 1));
        benchmark::DoNotOptimize(s.written().constData());
    }
    allocations.report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeSetStateOneByte);

// 784 GetState commands built beforehand, encoded into one PDU in a reused buffer.
void BM_EncodeGetState784Prebuilt(benchmark::State &state)
{
    QList<Ocp1Command> commands;
    quint32 handle = 0;
    for (quint32 o : crosspoints())
        commands.append(Ocp1Command(4, ++handle, 1, 0, std::nullopt, o));
    BinaryStream s;
    // Started after the commands are built, so only the encoding is counted.
    const AllocationCounter allocations;
    for (auto _ : state) {
        s.clearWritten();
        Ocp1CommandPdu::write(s, std::span(commands.constData(), commands.size()));
        benchmark::DoNotOptimize(s.written().constData());
    }
    allocations.report(state);
    // Items are commands, 784 per iteration, while allocs/PDU and PDUs/s take an iteration as one
    // PDU.
    state.SetItemsProcessed(state.iterations() * commands.size());
    state.counters["PDUs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeGetState784Prebuilt);

void BM_EncodeMatrixWrite784(benchmark::State &state)
{
    const auto objects = crosspoints();
    const AllocationCounter allocations;
    for (auto _ : state) {
        QList<Ocp1Command> commands;
        // With the size reserved, the list does not grow in steps that would add to the count.
        commands.reserve(objects.size());
        quint32 handle = 0;
        for (quint32 o : objects)
            commands.append(Ocp1Command(4, ++handle, 2, Ocp1Parameter(OcaMuteState(OcaMuteState::unmuted)), o));
        BinaryStream s;
        Ocp1CommandPdu::write(s, std::span(commands.constData(), commands.size()));
        benchmark::DoNotOptimize(s.written().constData());
    }
    allocations.report(state);
    state.SetItemsProcessed(state.iterations() * objects.size());
}
BENCHMARK(BM_EncodeMatrixWrite784);

// The PDU constructor takes the decoder by address, so it is kept for the whole run instead of
// being made per iteration.
const OcaResponseDecoder<OcaMuteState> kMuteDecoder = [](BinaryStream &s, int) { return OcaMuteState::deserialize(s); };

void BM_DecodeResponse(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = responses(count, 1);
    for (auto _ : state) {
        // Reading uses up a stream, so each iteration wraps the same bytes in a new one.
        BinaryStream s(bytes);
        const Ocp1ResponsePDU<OcaMuteState> pdu(&kMuteDecoder, s);
        benchmark::DoNotOptimize(pdu.responses.constData());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["PDUs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("responses");
}
// One response shows the fixed cost of a PDU, 784 the cost per response.
BENCHMARK(BM_DecodeResponse)->Arg(1)->Arg(kMatrix *kMatrix);

void BM_DecodeNotification(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray bytes = notifications(count);
    for (auto _ : state) {
        BinaryStream s(bytes);
        const auto pdu = Ocp1NotificationPdu::deserialize(s);
        benchmark::DoNotOptimize(pdu.notifications.constData());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("notifications");
}
BENCHMARK(BM_DecodeNotification)->Arg(1)->Arg(100);

// The whole engine on a multi-object read: encode, send to a device that
// answers at once, decode, collect the values.
class InstantDevice : public OcpTransport {
public:
    QCoro::Task<QByteArray> send(QByteArray data, quint32 handleId) override
    {
        // The command count follows 1 byte sync, 2 version, 4 size and 1 type, so it sits at
        // offset 8. The data must hold at least 10 bytes.
        const int count = qFromBigEndian<quint16>(data.constData() + 8);
        // The reply numbers its responses upwards from handleId, so they fit only commands
        // numbered without gaps from there. Nothing is awaited, so no transport time enters the
        // figure.
        co_return responses(count, handleId);
    }
};

void BM_CommanderMultiObjectRead784(benchmark::State &state)
{
    InstantDevice device;
    QList<OcaONo> objects;
    for (quint32 o : crosspoints())
        objects.append(OcaONo(o));
    for (auto _ : state) {
        // A new commander is built for each read, so its construction is part of the measured
        // time.
        Commander<OcaMuteState> c(4, 1, objects.first(), device.sendFunction(),
                                  {.deserialize = kMuteDecoder, .fallBackValue = OcaMuteState::muted, .objectNumbers = objects});
        auto result = QCoro::waitFor(c.command());
        benchmark::DoNotOptimize(result.dataList->items.constData());
    }
    state.SetItemsProcessed(state.iterations() * objects.size());
}
BENCHMARK(BM_CommanderMultiObjectRead784);
}  // namespace

int main(int argc, char **argv)
{
    // QCoro::waitFor runs an event loop when a task suspends, and that needs the application
    // object.
    QCoreApplication app(argc, argv);
    return morvi::bench::runMain(argc, argv);
}
