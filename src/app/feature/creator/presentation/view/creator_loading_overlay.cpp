/*
 * Covers its parent while work is going on, from two sources: the loading streams of the listed
 * hosts and the snapshot flag of the creator state. Each creator state first brings the host
 * subscriptions up to date, then sets the flag; refresh() joins both into one visible or hidden
 * state. The parent sets the geometry, and the spinner is centred on each resize.
 */
#include "feature/creator/presentation/view/creator_loading_overlay.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/host/domain/host_repository.h"
#include "presentation_2/spinner.h"

#include <QPainter>

#include <algorithm>

CreatorLoadingOverlay::CreatorLoadingOverlay(CreatorBloc &creator, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    m_spinner = new Spinner(this);
    hide();
    // In the app the view is made before any host connects: the layer
    // follows the host list of every creator state.
    followHosts(creator.state().data.hosts);
    m_isSnapshotLoading = creator.state().data.isSnapshotLoading;
    m_creatorSubscription = creator.listen([this](const CreatorState &s) {
        followHosts(s.data.hosts);
        m_isSnapshotLoading = s.data.isSnapshotLoading;
        refresh();
    });
    refresh();
}

CreatorLoadingOverlay::~CreatorLoadingOverlay()
{
    for (auto &s : _subscription)
        s.subscription.cancel();
    m_creatorSubscription.cancel();
}

void CreatorLoadingOverlay::followHosts(const QList<HostRepositoryPtr> &hosts)
{
    QList<const HostRepository *> keys;
    keys.reserve(hosts.size());
    for (const auto &host : hosts)
        if (host)
            keys << host.get();
    // This runs for every creator state, so an unchanged list leaves before any subscription is
    // touched.
    if (keys == m_followed)
        return;
    for (auto it = _subscription.begin(); it != _subscription.end();) {
        // The entry holds its host weakly, so listening does not keep it alive. An expired host is
        // dropped here even if a listed one now has the same address.
        const HostRepositoryPtr host = it->host.lock();
        if (host && keys.contains(it->key)) {
            ++it;
            continue;
        }
        // A host that left while busy says nothing more.
        if (m_busyHost == it->key) {
            // Without this reset the cover would stay up, as no later report could lift it.
            m_busyHost = nullptr;
            m_isLoading = false;
        }
        it->subscription.cancel();
        it = _subscription.erase(it);
    }
    for (const auto &host : hosts) {
        // Null entries are skipped, and so are hosts already listened to, which also keeps a host
        // listed twice to one subscription.
        if (!host || std::any_of(_subscription.begin(), _subscription.end(), [&](const Listened &l) { return l.key == host.get(); }))
            continue;
        const HostRepository *key = host.get();
        _subscription.push_back({host, key, host->loadingStream().listen([this, key](bool loading) {
                                     m_isLoading = loading;
                                     m_busyHost = loading ? key : nullptr;
                                     refresh();
                                 })});
    }
    m_followed = keys;
}

void CreatorLoadingOverlay::refresh()
{
    const bool cover = m_isLoading || m_isSnapshotLoading;
    // Visibility and stacking are touched only when the result changes, not on each report.
    if (cover == m_covering)
        return;
    m_covering = cover;
    setVisible(cover);
    if (cover)
        raise();
}

void CreatorLoadingOverlay::resizeEvent(QResizeEvent *)
{
    const QSize s = m_spinner->sizeHint();
    // In a 1000 x 600 layer a 40 x 40 spinner lands at (480, 280).
    m_spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void CreatorLoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}
