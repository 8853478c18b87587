/*
 * Shows module tiles in wrapped rows and keeps them in step with three streams. A change of gangs
 * or modules goes through refresh, which works out the wanted modules with shownModules and
 * rebuilds the tiles if that list differs; a change of selection just recolours borders. A tile
 * click writes to the shared selection bloc, whose new state comes back through the subscription
 * to updateBorders. The tiles have no layout object: layoutFor computes their rectangles for both
 * heightForWidth and resizeEvent, so the two agree.
 */
#include "feature/gang_2/presentation/gang_module_list.h"

#include "feature/device_manager/device_manager.h"
#include "feature/gang/domain/gang_list_extension.h"
#include "feature/gang_2/gang_bloc/gang_bloc.h"
#include "feature/gang_2/gang_setup_bloc/gang_setup_bloc.h"
#include "feature/module/presentation/widget/module_widget.h"

#include <QLabel>
#include <QResizeEvent>

namespace {
constexpr int kSpacing = 8;
constexpr quint32 kSelectedBorder = 0xFFFFFFFF;

int hostNumberOf(const QList<HostRepositoryPtr> &hosts, const QString &hostUrl)
{
    // Numbers start at 1 by position in the host list; 0 means that no host has this URL.
    for (int i = 0; i < hosts.size(); ++i)
        if (hosts[i] && hosts[i]->deviceUrl() == hostUrl)
            return i + 1;
    return 0;
}
}  // namespace

QLabel *gangEmptyNote(const QString &text, QWidget *parent)
{
    auto *note = new QLabel(text, parent);
    QFont f = note->font();
    f.setPixelSize(12);
    note->setFont(f);
    note->setStyleSheet(QStringLiteral("color: #9E9E9E; background: transparent;"));
    return note;
}

GangModuleList::GangModuleList(GangScope scope, std::optional<GangKey> gang, std::optional<QString> guid, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_gang(std::move(gang)), m_guid(std::move(guid))
{
    setObjectName(QStringLiteral("gang_module_list"));
    // A resizable scroll area reads the flag, not the virtual: without it the
    // list is squeezed to the visible height and nothing scrolls.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_modules = m_scope.deviceManager.moduleRepositories();
    m_gangSub = m_scope.gangBloc.listen([this](const GangState &) { refresh(); });
    m_setupSub = m_scope.setupBloc.listen([this](const GangSetupState &) { updateBorders(); });
    m_modulesSub = m_scope.deviceManager.moduleRepositoriesStream().listen([this](const QList<ModuleRepositoryPtr> &modules) {
        m_modules = modules;
        refresh();
    });
    refresh();
}

GangModuleList::~GangModuleList()
{
    // Each tile holds a reference to its bloc, so the tiles go before the blocs are closed and
    // freed.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (auto &b : m_blocs)
        b->close();
}

QList<ModuleRepositoryPtr> GangModuleList::shownModules(const QList<ModuleRepositoryPtr> &modules, const QList<Gang> &gangs,
                                                        const std::optional<GangKey> &key, const std::optional<QString> &guid)
{
    QList<ModuleRepositoryPtr> picked;
    const auto gang = key ? GangListExtension::getGang(gangs, *key) : std::nullopt;
    // A key that matches no gang falls back to all modules, just as having no key does.
    if (!key || !gang) {
        picked = modules;
    } else if (!guid) {
        for (const auto &m : modules)
            if (m && gang->data.moduleSerialNumbers.contains(GangedModule{m->hostUrl().url(), m->slotNumber()}))
                picked << m;
    } else {
        // Serial numbers of the members of all gangs, not just this one, so a module ganged
        // elsewhere is not offered.
        QStringList ganged;
        for (const auto &g : gangs)
            ganged << GangRepository::getSerialNumbersFromGangedModules(modules, g.data.moduleSerialNumbers);
        for (const auto &m : modules)
            if (m && m->modelGuid().string() == *guid && !ganged.contains(m->serialNumber()))
                picked << m;
    }
    // The first branch copies the list unfiltered, and the grouping below dereferences each entry.
    picked.removeAll(nullptr);
    // By model, in the order each model first occurs; stable within a model.
    QList<ModuleRepositoryPtr> out;
    // Modules of models A, B, A, C, B give the models A, B, C and come out as A, A, B, B, C.
    QList<GUID> models;
    for (const auto &m : picked)
        if (!models.contains(m->modelGuid()))
            models << m->modelGuid();
    for (const auto &model : models)
        for (const auto &m : picked)
            if (m->modelGuid() == model)
                out << m;
    return out;
}

void GangModuleList::setEmptyText(const QString &text)
{
    if (!m_empty) {
        m_empty = gangEmptyNote(text, this);
        m_empty->setObjectName(QStringLiteral("gang_module_list_empty"));
    }
    m_empty->setText(text);
    m_empty->adjustSize();
    m_empty->setVisible(m_shown.isEmpty());
    updateGeometry();
}

void GangModuleList::refresh()
{
    const auto shown = shownModules(m_modules, m_scope.gangBloc.state().gangs, m_gang, m_guid);
    // Same modules in the same order: the tiles stay, but a gang may have changed colour or
    // members, so the borders are still redone.
    if (shown != m_shown)
        rebuild(shown);
    else
        updateBorders();
}

void GangModuleList::rebuild(const QList<ModuleRepositoryPtr> &shown)
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (auto &b : m_blocs)
        b->close();
    m_blocs.clear();
    m_shown = shown;
    const auto hosts = m_scope.deviceManager.hosts();
    for (const auto &m : m_shown) {
        m_blocs.push_back(std::make_unique<ModuleBloc>(m));
        ModuleWidgetOptions o;
        o.slotNumber = m->slotNumber();
        o.hostNumber = hostNumberOf(hosts, m->hostUrl().url());
        o.opensModuleDialog = false;
        o.isDraggable = false;
        GangSetupBloc *setup = &m_scope.setupBloc;
        // The tap handler holds copies of the two strings and a pointer to the bloc, so it needs
        // neither the loop variable nor this widget.
        const QString guid = m->modelGuid().string(), serial = m->serialNumber();
        o.onTap = [setup, guid, serial] { setup->toggleSelection(guid, serial); };
        auto *tile = new ModuleWidget(*m_blocs.back(), o, this);
        tile->setObjectName(QStringLiteral("gang_module_tile_") + serial);
        // A child made after its parent became visible stays hidden until shown, and no layout
        // does that here.
        tile->show();
        m_tiles << tile;
    }
    if (m_empty)
        m_empty->setVisible(m_shown.isEmpty());
    updateBorders();
    updateGeometry();
    // New tiles need positions even when the widget keeps its size and Qt sends no resize. The
    // event argument is never read, so null will do.
    resizeEvent(nullptr);
}

void GangModuleList::updateBorders()
{
    const auto &selected = m_scope.setupBloc.state().selectedSerialNumbers;
    const auto &gangs = m_scope.gangBloc.state().gangs;
    for (int i = 0; i < m_tiles.size() && i < m_shown.size(); ++i) {
        const auto &m = m_shown[i];
        // Selection wins over the gang colour; a module with neither passes on whatever getColor
        // returns.
        const std::optional<quint32> border = selected.contains(m->serialNumber())
            ? std::optional<quint32>(kSelectedBorder)
            : GangListExtension::getColor(gangs, m->hostUrl().url(), m->slotNumber());
        m_tiles[i]->setBorderColorValue(border);
    }
}

QList<QRect> GangModuleList::layoutFor(int width) const
{
    QList<QRect> out;
    int x = 0, y = 0;
    for (auto *t : m_tiles) {
        const int w = t->tileWidth();
        // At width 300 with tiles 100 wide, x runs 0, 108, 216; 216 + 100 exceeds 300, so the
        // third tile starts the next row. The test on x keeps a tile wider than the widget from
        // leaving an empty row above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += ModuleWidget::tileHeight + kSpacing;
        }
        out << QRect(x, y, w, ModuleWidget::tileHeight);
        x += w + kSpacing;
    }
    return out;
}

int GangModuleList::heightForWidth(int width) const
{
    if (m_empty && m_shown.isEmpty())
        return m_empty->sizeHint().height();
    const auto rects = layoutFor(width);
    // The last tile is in the lowest row, as y never decreases. QRect::bottom() is y + height - 1,
    // hence the added 1.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize GangModuleList::sizeHint() const
{
    // Before the first layout there may be no width yet, and the height depends on one, so 400
    // stands in.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

void GangModuleList::resizeEvent(QResizeEvent *)
{
    const auto rects = layoutFor(width());
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(rects[i]);
    // The new width may have changed the number of rows; this makes the parent ask for the height
    // again.
    if (heightForWidth(width()) != height())
        updateGeometry();
}
