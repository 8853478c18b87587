/*
 * Builds a row of clickable tabs for the boards of one mono part and turns a press into a board
 * selection. The constructor filters the boards and makes the tabs; relayout then places them from
 * tabRects, which takes its sizes from tabWidth and spacing, and does so again on a resize or a
 * new width. A press goes either to the callback in the options or to the bloc and the tab
 * service. The highlighted tab is fixed at construction, so showing another selection takes a new
 * row.
 */
#include "feature/module/presentation/rive/art_board_selection.h"

#include "core/services/artboard_tab/artboard_tab_service.h"
#include "feature/module/application/module_rive_bloc.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
class ArtBoardTab : public QWidget {
public:
    ArtBoardTab(QString label, bool shown, std::function<void()> onPress, QWidget *parent)
        : QWidget(parent), m_label(std::move(label)), m_shown(shown), m_onPress(std::move(onPress))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the middle of the 1 px pen on pixel centres, so the outline
        // stays sharp and inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_shown ? QColor(0xFF3FDFFF) : QColor(0xFF5A5A5A), 1));
        p.setBrush(QColor(0xCC1E1E1E));
        p.drawRoundedRect(r, 4, 4);
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(Qt::white);
        const QRect text = rect().adjusted(4, 0, -4, 0);
        p.drawText(text, Qt::AlignCenter, QFontMetrics(f).elidedText(m_label, Qt::ElideRight, text.width()));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Accepted for every button, so a right click does not go on to the parent either.
        e->accept();
        if (e->button() == Qt::LeftButton && m_onPress)
            m_onPress();
    }

private:
    QString m_label;
    bool m_shown;
    std::function<void()> m_onPress;
};
}  // namespace

ArtBoardSelection::ArtBoardSelection(QList<RiveDatum> boards, int shownPosition, bool isSecondSlot, ModuleRiveBloc *bloc, Options options,
                                     QWidget *parent)
    : QWidget(parent), m_shownPosition(shownPosition), m_bloc(bloc), m_options(std::move(options))
{
    setObjectName(QStringLiteral("art_board_selection"));
    const MonoPart part = isSecondSlot ? MonoPart::right : MonoPart::left;
    for (const auto &b : boards)
        if (b.monoPart == part)
            m_shown << b;
    // The cleared list is what the other methods go by: without boards sizeHint is 0 x 0, tabRects
    // is empty and setAvailableWidth does nothing.
    if (m_shown.size() <= 1) {
        m_shown.clear();
        setFixedSize(0, 0);
        return;
    }
    for (const auto &b : m_shown) {
        auto *tab = new ArtBoardTab(
            b.label, b.index == shownPosition, [this, b] { press(b); }, this);
        tab->setObjectName(QStringLiteral("art_board_tab_%1").arg(b.index));
        m_tabs << tab;
    }
    if (m_options.width)
        setFixedWidth(int(std::ceil(*m_options.width)));
    relayout();
}

double ArtBoardSelection::tabWidth() const
{
    const double s = spacing();
    const int n = int(m_shown.size());
    // Tabs are 80 wide unless a given width is too small for them. With 4 boards in 300, (80 + 4)
    // * 4 = 336 is too much, so each tab gets (300 - 16 - 10) / 4 = 68.5.
    if (m_options.width && n > 0 && (80 + s) * n > *m_options.width)
        return (*m_options.width - s * n - 10) / n;
    return 80;
}

QList<QRectF> ArtBoardSelection::tabRects(double available) const
{
    QList<QRectF> out;
    const int n = int(m_shown.size());
    if (n == 0)
        return out;
    const double w = tabWidth();
    const double s = spacing();
    // The last tab of a row needs no gap after it, hence the added s. With 200 available and 80
    // wide tabs 5 apart, 205 / 85 gives 2 per row: three tabs make a row of 165 starting at 17.5
    // and, 24 lower, a row of 80 starting at 60. The minimum of 1 keeps the loop advancing.
    const int perRow = std::max(1, int((available + s) / (w + s)));
    for (int i = 0; i < n; i += perRow) {
        const int inRow = std::min(perRow, n - i);
        const double rowWidth = inRow * w + (inRow - 1) * s;
        const double left = (available - rowWidth) / 2;
        const double top = (i / perRow) * (tabHeight + rowGap);
        for (int j = 0; j < inRow; ++j)
            out << QRectF(left + j * (w + s), top, w, tabHeight);
    }
    return out;
}

QSize ArtBoardSelection::sizeHint() const
{
    if (m_shown.isEmpty())
        return {0, 0};
    const double available = m_options.width.value_or(m_shown.size() * (tabWidth() + spacing()));
    const auto rects = tabRects(available);
    return QSize(int(std::ceil(available)), int(std::ceil(rects.last().bottom())));
}

void ArtBoardSelection::resizeEvent(QResizeEvent *)
{
    relayout();
}

void ArtBoardSelection::setAvailableWidth(double width)
{
    if (m_shown.isEmpty() || m_options.width == width)
        return;
    // Stored before the resize, which can run relayout through resizeEvent and so needs the new
    // width and spacing.
    m_options.width = width;
    setMinimumHeight(0);
    setFixedWidth(int(std::ceil(width)));
    relayout();
}

void ArtBoardSelection::relayout()
{
    // Before its first geometry the widget has Qt's default width, which
    // would wrap the tabs onto rows and leave a minimum height that covers
    // the board under the row.
    const bool placed = m_options.width || testAttribute(Qt::WA_Resized);
    const auto rects = tabRects(placed && width() > 0 ? width() : sizeHint().width());
    // Rounded, not aligned outwards: every tab keeps its width.
    for (int i = 0; i < m_tabs.size() && i < rects.size(); ++i)
        m_tabs[i]->setGeometry(qRound(rects[i].left()), qRound(rects[i].top()), qRound(rects[i].width()), qRound(rects[i].height()));
    if (!rects.isEmpty() && placed)
        setMinimumHeight(int(std::ceil(rects.last().bottom())));
}

void ArtBoardSelection::press(const RiveDatum &board)
{
    if (m_options.onBoardSelected) {
        m_options.onBoardSelected(board.index);
        return;
    }
    if (board.index == m_shownPosition || !m_bloc)
        return;
    m_bloc->add(ModuleRiveSelectedRiveDatumIndexChanged(board.index));
    ArtboardTabService::setTabIndex(board.index, ModuleRiveBloc::tabKey(*m_bloc->repository()));
}
