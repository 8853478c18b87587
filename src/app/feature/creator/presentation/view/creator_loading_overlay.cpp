#include "feature/creator/presentation/view/creator_loading_overlay.h"

#include "feature/creator/application/creator_bloc.h"
#include "feature/host/domain/host_repository.h"
#include "presentation_2/spinner.h"

#include <QPainter>

CreatorLoadingOverlay::CreatorLoadingOverlay(CreatorBloc &creator, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(objectKey));
    m_spinner = new Spinner(this);
    hide();
    // The hosts as they are now: a host that joins later never shows it.
    for (const HostRepositoryPtr &host : creator.state().data.hosts) {
        if (!host)
            continue;
        _subscription.push_back(host->loadingStream().listen([this](bool loading) {
            m_isLoading = loading;
            refresh();
        }));
    }
    m_isSnapshotLoading = creator.state().data.isSnapshotLoading;
    m_creatorSubscription = creator.listen([this](const CreatorState &s) {
        m_isSnapshotLoading = s.data.isSnapshotLoading;
        refresh();
    });
    refresh();
}

CreatorLoadingOverlay::~CreatorLoadingOverlay()
{
    for (auto &s : _subscription)
        s.cancel();
    m_creatorSubscription.cancel();
}

void CreatorLoadingOverlay::refresh()
{
    const bool cover = m_isLoading || m_isSnapshotLoading;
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
    m_spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void CreatorLoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}
