/*
 * Declares the Clear button and the row that holds it beside undo, sync and update. The row
 * borrows both blocs by reference and owns its child widgets through Qt's parent link, so whoever
 * creates it must keep the blocs alive longer than the row.
 */
#pragma once

#include "async/broadcast.h"
#include "feature/creator/application/creator_app_bar_bloc.h"

#include <QPointer>
#include <QWidget>

class CreatorBloc;
class SvgIconButton;
class UpdateHostButton;
class QHBoxLayout;

// The Clear button: the clear-creator icon and "Clear".
class CreatorClearButton : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{80, 28};
    explicit CreatorClearButton(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // May be empty; a tap then does nothing.
    std::function<void()> m_onTap;
    bool m_hovered = false;
    // Set by a left press and cleared by any release, so one press gives at most one tap.
    bool m_pressed = false;
};

// Undo, sync, update and Clear, enabled from each app-bar state; while the
// state is loading a transparent layer takes every press.
class CreatorAppBarWidgets : public QWidget {
    Q_OBJECT
public:
    // The keys serve as object names, by which the widgets can be found.
    static constexpr const char *undoKey = "creator_undo_button";
    static constexpr const char *syncKey = "creator_sync_button";
    static constexpr const char *updateKey = "creator_update_host_button";
    static constexpr const char *clearKey = "creator_clear_button";
    static constexpr const char *loadingLayerKey = "creator_app_bar_loading_layer";

    CreatorAppBarWidgets(CreatorAppBarBloc &bloc, CreatorBloc &creatorBloc, QWidget *parent = nullptr);

    SvgIconButton *undoButton() const { return m_undo; }
    // Fetch it anew after a state change: the button is replaced when sync availability flips, and
    // the old one is deleted.
    SvgIconButton *syncButton() const { return m_sync; }
    UpdateHostButton *updateButton() const { return m_update; }
    QWidget *loadingLayer() const { return m_loadingLayer; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild(const CreatorAppBarState &state);
    SvgIconButton *makeSync(bool enabled);
    void undo();

    CreatorAppBarBloc &m_bloc;
    CreatorBloc &m_creatorBloc;
    QHBoxLayout *m_layout;
    SvgIconButton *m_undo;
    SvgIconButton *m_sync;
    // The availability m_sync was built with; change the two together.
    bool m_syncEnabled = false;
    UpdateHostButton *m_update;
    QWidget *m_loadingLayer;
    morvi::Subscription m_stateSub;
};
