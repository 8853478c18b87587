#pragma once

#include "async/broadcast.h"
#include "feature/host/domain/host_repository.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

class CreatorBloc;
class Spinner;

// Dims the creator content (black at 50 %, a spinner in the middle) and
// takes its pointer input while a host of the creator's host list is busy
// (the latest report of any host wins) or a snapshot is loading. Hidden
// otherwise, so it never blocks the grid then.
class CreatorLoadingOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "creator_loading_overlay";
    explicit CreatorLoadingOverlay(CreatorBloc &creator, QWidget *parent = nullptr);
    ~CreatorLoadingOverlay() override;

    bool isLoading() const { return m_isLoading; }
    bool isCovering() const { return m_covering; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    struct Listened {
        std::weak_ptr<HostRepository> host;
        const HostRepository *key;
        morvi::Subscription subscription;
    };
    void refresh();
    // Listens to the hosts that joined and lets go of those that left; the
    // hosts still listed keep their subscriptions, and so their reports.
    void followHosts(const QList<HostRepositoryPtr> &hosts);

    bool m_isLoading = false;
    bool m_isSnapshotLoading = false;
    bool m_covering = false;
    Spinner *m_spinner;
    std::vector<Listened> _subscription;
    QList<const HostRepository *> m_followed;
    // The host of the latest busy report, none after a "not busy".
    const HostRepository *m_busyHost = nullptr;
    morvi::Subscription m_creatorSubscription;
};
