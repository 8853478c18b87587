#pragma once

#include "feature/module/domain/rive_datum.h"

#include <QWidget>

#include <functional>
#include <optional>

class ModuleRiveBloc;

// The row of board tabs under a faceplate: the boards of the instance's own
// part; nothing with one board or none. Tabs are keyed "art_board_tab_<index>".
class ArtBoardSelection : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<double> width;
        // Given: a press only reports the board's index (the preset preview).
        std::function<void(int index)> onBoardSelected;
    };

    // Without onBoardSelected a press selects the board on the bloc and saves
    // the tab; the bloc must then outlive the widget.
    ArtBoardSelection(QList<RiveDatum> boards, int shownPosition, bool isSecondSlot, ModuleRiveBloc *bloc, Options options,
                      QWidget *parent = nullptr);

    static constexpr double tabHeight = 20;
    static constexpr double rowGap = 4;
    double spacing() const { return m_options.width ? 4 : 5; }
    double tabWidth() const;
    // The rectangles of the tabs for the available width, rows centred.
    QList<QRectF> tabRects(double available) const;
    const QList<RiveDatum> &shownBoards() const { return m_shown; }

    QSize sizeHint() const override;
    // The width given to the tabs changed (with a width in the options).
    void setAvailableWidth(double width);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void press(const RiveDatum &board);
    void relayout();

    QList<RiveDatum> m_shown;
    int m_shownPosition;
    ModuleRiveBloc *m_bloc;
    Options m_options;
    QList<QWidget *> m_tabs;
};
