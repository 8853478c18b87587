// What the event loop delivered between two late lag-probe ticks: an
// application whose notify() times each top-level event. With
// MORVI_BENCH_TURNS_MS set, report() prints, for every gap between ticks
// longer than that, the events in it by receiver class and event type.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace morvi::bench {

// The events and the probe's ticks are stamped by one clock, so report() can sort events into gaps
// by comparing times. A run calls startRecording(), spins the event loop, then calls report().
class ProfilingApplication : public QApplication {
public:
    ProfilingApplication(int &argc, char **argv) : QApplication(argc, argv)
    {
        // An unset or non-numeric variable gives 0, which enabled() takes as off, as it does a
        // negative number.
        bool ok = false;
        m_thresholdMs = qEnvironmentVariableIntValue("MORVI_BENCH_TURNS_MS", &ok);
        if (!ok)
            m_thresholdMs = 0;
        m_clock.start();
    }

    bool enabled() const { return m_thresholdMs > 0; }

    // Starts recording, with a 1 ms probe of its own.
    void startRecording()
    {
        if (!enabled())
            return;
        m_events.clear();
        m_ticks.clear();
        // Room for 4,194,304 events is taken before recording starts, so that a growing vector
        // does not copy itself in the middle of a measured gap.
        m_events.reserve(1 << 22);
        m_recording = true;
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(1);
        QObject::connect(&m_probe, &QTimer::timeout, [this] { m_ticks.push_back(m_clock.nsecsElapsed()); });
        m_probe.start();
    }

    void report(const char *phase)
    {
        if (!enabled())
            return;
        m_recording = false;
        m_probe.stop();
        std::size_t e = 0;
        int printed = 0;
        for (std::size_t i = 1; i < m_ticks.size() && printed < 40; ++i) {
            const qint64 gap = m_ticks[i] - m_ticks[i - 1];
            // Top-level events do not overlap, so their start times ascend like the ticks and e
            // only moves forward. It must advance for short gaps too, hence before the threshold
            // test.
            while (e < m_events.size() && m_events[e].start < m_ticks[i - 1])
                ++e;
            if (gap < m_thresholdMs * 1000000LL)
                continue;
            ++printed;
            struct Sum {
                int count = 0;
                qint64 ns = 0;
                qint64 maxNs = 0;
            };
            std::map<std::string, Sum> sums;
            qint64 inEvents = 0;
            for (std::size_t k = e; k < m_events.size() && m_events[k].start < m_ticks[i]; ++k) {
                // The key is class name and numeric event type, such as "QTimer/1" for a timer
                // event.
                auto &s = sums[std::string(m_events[k].cls) + "/" + std::to_string(m_events[k].type)];
                ++s.count;
                s.ns += m_events[k].ns;
                s.maxNs = std::max(s.maxNs, m_events[k].ns);
                inEvents += m_events[k].ns;
            }
            // Gap minus time in events is what passed between top-level events: a 25 ms gap with 3
            // ms in events leaves 22 ms outside them.
            std::fprintf(stderr, "[%s] gap %.1f ms at %.3f s, in events %.1f ms\n", phase, gap / 1e6, m_ticks[i] / 1e9,
                         inEvents / 1e6);
            for (const auto &[key, s] : sums)
                if (s.ns > 200000)
                    std::fprintf(stderr, "    %-40s n=%5d total %6.2f ms max %6.2f ms\n", key.c_str(), s.count, s.ns / 1e6,
                                 s.maxNs / 1e6);
        }
        m_events.clear();
        m_ticks.clear();
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Events sent from inside another event are already part of its time. The depth is kept
        // while not recording as well, so that a recording started inside a handler does not take
        // nested events for top-level ones.
        if (!m_recording || m_depth > 0) {
            ++m_depth;
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        // Read before delivery, since the receiver may be deleted by the time notify() returns.
        const char *cls = receiver->metaObject()->className();
        const int type = event->type();
        const qint64 t0 = m_clock.nsecsElapsed();
        ++m_depth;
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        m_events.push_back({t0, m_clock.nsecsElapsed() - t0, cls, type});
        return r;
    }

private:
    struct Event {
        qint64 start;
        qint64 ns;
        const char *cls;
        int type;
    };
    int m_thresholdMs = 0;
    bool m_recording = false;
    int m_depth = 0;
    QElapsedTimer m_clock;
    QTimer m_probe;
    std::vector<Event> m_events;
    std::vector<qint64> m_ticks;
};

}  // namespace morvi::bench
