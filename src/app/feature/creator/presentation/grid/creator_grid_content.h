#pragma once

#include "async/broadcast.h"
#include "feature/creator/application/creator_state.h"
#include "feature/creator/presentation/grid/grid_item.h"

#include <QWidget>

class CreatorGrid;
class CreatorGridPlaceholder;
class CreatorGridSizeCubit;
class CreatorInitialView;
class CreatorIOButtonsRow;
class CreatorPathLabels;
class QScrollArea;
class QScrollBar;

// The scrolling content of the creator view: labels row, input row, grid,
// output row and, right of them, the placeholder column; or, with no path,
// the empty-creator drop area (nothing while a snapshot loads).
class CreatorGridContent : public QWidget {
    Q_OBJECT
public:
    CreatorGridContent(CreatorGridContext &context, CreatorGridSizeCubit &sizes, QWidget *parent = nullptr);
    ~CreatorGridContent() override;

    QScrollBar *horizontalController() const;
    QScrollBar *verticalController() const;
    // The whole content's vertical position (the labels, button rows and
    // module rows together): it has a range only while the view is lower
    // than those rows.
    QScrollBar *contentVerticalController() const;
    CreatorGrid *grid() const { return m_grid; }
    CreatorPathLabels *pathLabels() const { return m_labels; }
    CreatorGridPlaceholder *placeholder() const { return m_placeholder; }
    CreatorInitialView *initialView() const { return m_initial; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void relayout();
    void updateShownRange();

    CreatorGridContext &m_context;
    CreatorGridSizeCubit &m_sizes;
    CreatorData m_data;
    CreatorInitialView *m_initial;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QWidget *m_column;
    CreatorPathLabels *m_labels;
    CreatorIOButtonsRow *m_inputs;
    CreatorGrid *m_grid;
    CreatorIOButtonsRow *m_outputs;
    CreatorGridPlaceholder *m_placeholder;
    morvi::Subscription m_subscription;
};
