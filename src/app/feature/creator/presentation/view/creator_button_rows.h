#pragma once

#include "async/broadcast.h"
#include "feature/creator/application/creator_state.h"
#include "feature/creator/presentation/grid/creator_grid_layout.h"
#include "feature/creator/presentation/view/creator_view_services.h"

#include <QList>
#include <QWidget>

class CreatorBloc;
struct IOButtonData;

// What an IO button shows for the row's arguments.
IOButtonData ioButtonDataOf(const CreatorIOButtonArgs &args);

// The row of path labels above the grid: one label button per column,
// 180 wide and 8 apart; a tap opens the path dialog for that column.
class CreatorPathLabels : public QWidget {
    Q_OBJECT
public:
    CreatorPathLabels(CreatorBloc &creator, CreatorViewServices services, QWidget *parent = nullptr);
    ~CreatorPathLabels() override;

    static QList<CreatorLabelButtonArgs> argsFor(const CreatorData &data);
    QList<QWidget *> buttons() const { return m_buttons; }
    // Buttons outside the range stay hidden.
    void setShownRange(creator_grid::ShownRange range);

private:
    void rebuild(const CreatorData &data);

    CreatorViewServices m_services;
    QList<QString> m_built;
    QList<QString> m_faces;  // per button, what it reads
    QList<QWidget *> m_buttons;
    creator_grid::ShownRange m_shown;
    morvi::Subscription m_subscription;
};

// The input row (above the grid) or the output row (below it): one IO
// button per column, made once the column comes near the view.
class CreatorIOButtonsRow : public QWidget {
    Q_OBJECT
public:
    CreatorIOButtonsRow(bool isInput, CreatorBloc &creator, CreatorViewServices services, QWidget *parent = nullptr);
    ~CreatorIOButtonsRow() override;

    // What each button shows for a creator state; text from `text`.
    static QList<CreatorIOButtonArgs> argsFor(const CreatorData &data, bool isInput,
                                              const std::function<QString(bool, bool, const QString &)> &text);
    // Per column; none where the column was never near the view.
    QList<QWidget *> buttons() const { return m_buttons; }
    // Buttons outside the range stay hidden.
    void setShownRange(creator_grid::ShownRange range);

private:
    void rebuild(const CreatorData &data);

    bool m_isInput;
    QList<CreatorIOButtonArgs> m_args;  // per column, what its button shows
    CreatorViewServices m_services;
    QList<QString> m_built;
    QList<QString> m_faces;  // per button, what it draws
    QList<QWidget *> m_buttons;
    creator_grid::ShownRange m_shown;
    morvi::Subscription m_subscription;
};
