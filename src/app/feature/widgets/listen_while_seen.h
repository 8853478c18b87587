#pragma once

#include "async/broadcast.h"
#include "feature/widgets/can_be_seen.h"

#include <functional>
#include <optional>

// A view's hold on a stream that only matters while the view can be seen
// (meter colours and levels, tens a second per module). An item that finds
// the view out of sight is the last it takes: it stops listening, and
// listens again from its show or paint event (Qt paints what is shown or
// scrolled in). A module whose views are all out of sight then has no
// listener, and posts no delivery at all; what it gets meanwhile waits in
// it, latest value of each object, for the next listener. Where other views
// of the module take the values meanwhile, `latest` (when given) hands the
// view what it missed as it comes back.
template<typename T>
class ListenWhileSeen {
public:
    ListenWhileSeen(const QWidget *view, std::function<void(const T &)> onItem) : m_view(view), m_onItem(std::move(onItem)) {}
    ~ListenWhileSeen() { m_sub.cancel(); }
    ListenWhileSeen(const ListenWhileSeen &) = delete;
    ListenWhileSeen &operator=(const ListenWhileSeen &) = delete;

    // Whether the view wants the stream at all (a module out of the editor
    // shows nothing of it).
    void setWanted(morvi::Broadcast<T> &stream, bool wanted, std::function<T()> latest = {})
    {
        m_stream = stream;  // copies share the stream
        m_latest = std::move(latest);
        m_wanted = wanted;
        if (!wanted)
            m_sub.cancel();
        apply();
    }
    void stop()
    {
        m_wanted = false;
        m_sub.cancel();
    }
    // From the view's show or paint event.
    void seen()
    {
        if (!m_away)
            return;
        m_away = false;
        apply();
        if (m_wanted && m_latest)
            m_onItem(m_latest());
    }
    // Stopped listening when it found the view out of sight.
    bool isAway() const { return m_away; }

private:
    void apply()
    {
        if (m_wanted && !m_away && m_stream && !m_sub.isActive())
            m_sub = m_stream->listen([this](const T &item) { take(item); });
    }
    void take(const T &item)
    {
        m_onItem(item);
        if (!canBeSeen(m_view)) {
            m_away = true;
            m_sub.cancel();
        }
    }

    const QWidget *m_view;
    std::function<void(const T &)> m_onItem;
    std::function<T()> m_latest;
    std::optional<morvi::Broadcast<T>> m_stream;
    morvi::Subscription m_sub;
    bool m_wanted = false;
    bool m_away = false;
};
