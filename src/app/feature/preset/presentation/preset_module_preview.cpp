/*
 * Draws one artboard of a board file on a dark rounded panel, with a spinner, an optional label
 * and board tabs as child widgets. The state lives in a preview bloc, the caller's or one built
 * here. A new state goes through stateChanged, which sets the spinner, rebuilds the tabs if the
 * board index differs, places the children and repaints; painting reads the scene from the bloc's
 * current state. A tab press returns to the bloc as an event.
 */
#include "feature/preset/presentation/preset_module_preview.h"

#include "feature/module/presentation/rive/art_board_selection.h"
#include "presentation_2/spinner.h"

#include <QLabel>
#include <QPainter>

PresetModulePreview::PresetModulePreview(int width, int height, Inputs inputs, PresetModulePreviewBloc *bloc, std::optional<QString> label,
                                         QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("preset_module_preview"));
    setFixedSize(width, height);
    // The inputs are read only in this branch, so a caller that passes a bloc can leave them
    // empty.
    if (!bloc) {
        m_ownBloc = std::make_unique<PresetModulePreviewBloc>(m_inputs.controlValues, m_inputs.artboardIndex, m_inputs.controlData,
                                                              m_inputs.boardFile);
        m_ownBloc->add(PresetModulePreviewInitialize());
        bloc = m_ownBloc.get();
    }
    m_bloc = bloc;
    m_spinner = new Spinner(this);
    if (label) {
        m_label = new QLabel(*label, this);
        m_label->setObjectName(QStringLiteral("preset_preview_label"));
        m_label->setStyleSheet(
            QStringLiteral("QLabel { color: white; font-size: 12pt; background: rgba(0, 0, 0, 77); padding: 2px 6px; }"));
        m_label->adjustSize();
    }
    m_subscription = m_bloc->listen([this](const PresetModulePreviewState &s) { stateChanged(s); });
    // Shows the state the bloc already has; m_tabsFor starts at -1, so index 0 also builds the
    // tabs.
    stateChanged(m_bloc->state());
}

PresetModulePreview::~PresetModulePreview()
{
    // Cancelled before the close, so that no state reaches a widget being destroyed.
    m_subscription.cancel();
    if (m_ownBloc)
        m_ownBloc->close();
}

void PresetModulePreview::stateChanged(const PresetModulePreviewState &state)
{
    m_spinner->setVisible(!state.controller && !state.nothingToShow);
    if (state.artboardIndex != m_tabsFor)
        rebuildTabs();
    placeChildren();
    update();
}

void PresetModulePreview::rebuildTabs()
{
    delete m_tabs;
    m_tabsFor = m_bloc->state().artboardIndex;
    ArtBoardSelection::Options options;
    options.width = width() - 20;
    // Becomes null when the preview goes, so a late tab callback does nothing.
    QPointer<PresetModulePreview> self(this);
    options.onBoardSelected = [self](int index) {
        if (self)
            self->m_bloc->add(PresetModulePreviewUpdateArtboard(index));
    };
    // The left part's boards, the shown one marked.
    m_tabs = new ArtBoardSelection(m_bloc->controlData(), m_tabsFor, false, nullptr, options, this);
    // A child added to a parent already on screen stays hidden until it is shown.
    m_tabs->show();
}

void PresetModulePreview::placeChildren()
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    if (m_tabs) {
        const QSize s = m_tabs->sizeHint();
        m_tabs->setGeometry((width() - s.width()) / 2, height() - s.height() - 6, s.width(), s.height());
    }
    if (m_label)
        m_label->move(0, height() - m_label->height());
}

void PresetModulePreview::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

void PresetModulePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF161616));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    if (const auto &scene = m_bloc->state().controller) {
        // Reserves the tabs' height, the 6 below them and 6 above: in a 573 x 358 preview, tabs 30
        // high take 42 and leave the scene 557 x 300.
        const int tabs = m_tabs && m_tabs->height() > 0 ? m_tabs->height() + 12 : 0;
        scene->draw(p, QRectF(rect()).adjusted(8, 8, -8, -8 - tabs), morvi::riv::Fit::Contain);
    }
}
