#pragma once

#include "feature/module/application/module_rive_bloc.h"
#include "feature/module/presentation/rive/module_rive_board.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class ArtBoardSelection;
class ModuleControlGangIcon;
class QLabel;
class QPainter;

// How a faceplate shows a module that is not there: its board with the last
// values when it kept them, else (never seen live) its picture, dimmed.
namespace absent_faceplate {
// A board can be drawn: the module is live, or its stand-in kept a board file and boards.
bool drawsBoard(const ModuleRepository &module);
// The picture, contained in the box and dimmed; `picture` is decoded once by the caller.
void paint(QPainter &p, const QRectF &box, const QImage &picture);
}  // namespace absent_faceplate

// Where module views get gang colours from: the colour of the gang of two or
// more modules holding this host URL and slot. The root fills it.
class ModuleGangColors {
public:
    using Source = std::function<std::optional<quint32>(const QString &hostUrl, int slotNumber)>;
    static Source &source();
    static std::optional<quint32> colorOf(const QString &hostUrl, int slotNumber);
    // Something a colour depends on changed (a new gang list): read again.
    static morvi::Broadcast<int> &changes();
    // How a view keeps its gang colour: `apply` gets the colour now and again
    // each time it changes, until the subscription ends.
    static morvi::Subscription follow(QString hostUrl, int slotNumber, std::function<void(std::optional<quint32>)> apply);
};

// The module dialog's faceplate: the board, the "H<host>S<slot>" tag and the
// board tabs. A new board only when the shown position or artboard changes.
class ModuleDialogBoard : public QWidget {
    Q_OBJECT
public:
    ModuleDialogBoard(ModuleRiveBloc &bloc, int slotNumber, int hostIndex, QString hostUrl, QWidget *parent = nullptr);
    ~ModuleDialogBoard() override;

    ModuleRiveBoard *board() const { return m_board; }
    ArtBoardSelection *tabs() const { return m_tabs; }
    int boardsBuilt() const { return m_boardsBuilt; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild(const ModuleRiveState &s);
    void layoutChildren();

    ModuleRiveBloc &m_bloc;
    QImage m_absentFace;
    int m_slotNumber;
    int m_hostIndex;
    QString m_hostUrl;
    ModuleRiveBoard *m_board = nullptr;
    ArtBoardSelection *m_tabs = nullptr;
    QWidget *m_tag = nullptr;
    ModuleControlGangIcon *m_gangIcon = nullptr;
    struct TabsKey {
        QList<std::tuple<int, QString, int>> boards;
        int selected = -1;
        bool isSecondSlot = false;
        bool operator==(const TabsKey &) const = default;
    };
    TabsKey m_tabsKey;
    int m_shownPosition = -1;
    QString m_shownArtboard;
    int m_boardsBuilt = 0;
    morvi::Subscription m_subscription;
    morvi::Subscription m_gangColor;
};

// The module dialog's board area: its own ModuleRiveBloc for the module.
class BoardArea : public QWidget {
    Q_OBJECT
public:
    explicit BoardArea(ModuleRepositoryPtr repository, QWidget *parent = nullptr);
    ~BoardArea() override;

    ModuleRiveBloc &bloc() { return *m_bloc; }
    ModuleDialogBoard *dialogBoard() const { return m_board; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    std::unique_ptr<ModuleRiveBloc> m_bloc;
    ModuleDialogBoard *m_board = nullptr;
};
