#pragma once

#include "async/broadcast.h"

#include <QWidget>

#include <vector>

class CreatorBloc;
class Spinner;

// Dims the creator content (black at 50 %, a spinner in the middle) and
// takes its pointer input while a host present at its creation is busy or a
// snapshot is loading. Hidden otherwise, so it never blocks the grid then.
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
    void refresh();

    bool m_isLoading = false;
    bool m_isSnapshotLoading = false;
    bool m_covering = false;
    Spinner *m_spinner;
    std::vector<morvi::Subscription> _subscription;
    morvi::Subscription m_creatorSubscription;
};
