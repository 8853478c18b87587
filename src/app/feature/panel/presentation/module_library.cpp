#include "feature/panel/presentation/module_library.h"

#include "feature/module/presentation/widget/module_widget.h"
#include "feature/widgets/labeled_container.h"
#include "presentation_2/theme.h"
#include "presentation_2/custom_scroll_bar.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

QString moduleLibrarySearchKey(const QString &text)
{
    return text.trimmed().toLower().trimmed();
}

QString moduleLibrarySerialNumber(const ModuleRepository &module)
{
    // A second-slot instance of an unlinked module already reports its
    // serial as serial-slot.
    return module.serialNumber();
}

bool moduleMatchesSearchKey(const ModuleRepository &module, const QString &key)
{
    if (key.isEmpty())
        return true;
    const auto description = module.modelDescription();
    return moduleLibrarySerialNumber(module).toLower().contains(key) || description.name.toLower().contains(key) ||
        description.manufacturer.toLower().contains(key);
}

bool tileMatchesSearchKey(const ModuleRepositoryPtr &shown, const QList<ModuleRepositoryPtr> &modules, const QString &key)
{
    if (moduleMatchesSearchKey(*shown, key))
        return true;
    // An unlinked pair shows one tile for both halves: the second half's own
    // text (serial-slot) finds it too.
    return std::any_of(modules.begin(), modules.end(), [&](const ModuleRepositoryPtr &m) {
        return m && m != shown && m->id() == shown->id() && m->hostUrl() == shown->hostUrl() && moduleMatchesSearchKey(*m, key);
    });
}

HostModulesList::HostModulesList(QList<ModuleRepositoryPtr> modules, int hostNumber, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (modules.isEmpty())
        return;
    m_list = new ModuleListWidget(std::move(modules), true, hostNumber, true);
    layout->addWidget(m_list);
}

ModuleLibrary::ModuleLibrary(AllHostsBloc &bloc, QLineEdit *searchTextfieldController, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_search(searchTextfieldController)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The bar wraps the scroll area; its thumb stays, so that a page taller
    // than the panel says so before the wheel turns.
    m_bar = new CustomScrollBar(m_scroll, Qt::Vertical, false, true);
    layout->addWidget(m_bar);
    if (m_search) {
        m_searchKey = moduleLibrarySearchKey(m_search->text());
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_searchKey = moduleLibrarySearchKey(text);
            rebuild(true);
        });
    }
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    // Taller as groups come: what it shows already stays painted.
    m_content->setAttribute(Qt::WA_StaticContents);
    // The page is sized and its groups placed here, not by a layout: a box
    // layout asked every group's height for width again whenever one was
    // added, and the scroll area asked it once more for the page's size.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_content);
    // Groups come into view by scrolling and as the page is laid out anew.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { showNearView(); });
    m_scroll->viewport()->installEventFilter(this);
    // The states of one turn (a module list per module while hosts start)
    // make one pass.
    m_subscription = m_bloc.listen([this](const AllHostsState &) { queueRebuild(); });
    rebuild(false);
}

std::chrono::nanoseconds &ModuleLibrary::buildBudget()
{
    static std::chrono::nanoseconds budget = std::chrono::milliseconds(1);
    return budget;
}

ModuleLibrary::~ModuleLibrary()
{
    m_subscription.cancel();
}

void ModuleLibrary::rebuild(bool whole)
{
    const auto hosts = m_bloc.state().hosts;
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    bool rest = false;
    // Groups that show the same modules stay.
    std::vector<Group> old = std::move(m_groups);
    m_groups.clear();
    // Found by host: a scan of the old groups per host cost the square of
    // the list on every pass.
    QHash<const HostRepository *, std::size_t> oldByHost;
    oldByHost.reserve(static_cast<qsizetype>(old.size()));
    for (std::size_t j = 0; j < old.size(); ++j)
        if (old[j].widget && !oldByHost.contains(old[j].host.get()))
            oldByHost.insert(old[j].host.get(), j);
    for (int i = 0; i < hosts.size(); ++i) {
        if (!hosts[i])
            continue;
        const auto modules = hosts[i]->moduleRepositories();
        const auto at = oldByHost.constFind(hosts[i].get());
        auto kept = at == oldByHost.constEnd() ? old.end() : old.begin() + static_cast<std::ptrdiff_t>(*at);
        if (kept != old.end() && !kept->widget)  // the host is listed twice
            kept = std::find_if(old.begin(), old.end(), [&](const Group &g) { return g.widget && g.host == hosts[i]; });
        // A host whose modules and their states are as its group was made
        // from keeps it as it is, without working its tiles out again.
        Inputs inputs;
        if (m_searchKey.isEmpty()) {
            inputs.reserve(static_cast<std::size_t>(modules.size()));
            for (const auto &m : modules)
                if (m)
                    inputs.emplace_back(m, m->slotNumber(), m->originalSlotNumber(), m->previousIsStereo(), m->isStereo(), m->id(),
                                        m->hostUrl());
                else
                    inputs.emplace_back();
        }
        // A group whose host moved in the list takes its new number.
        const auto keep = [&] {
            if (kept->number != i + 1) {
                kept->number = i + 1;
                kept->widget->setLabel(QStringLiteral("H") + QString::number(i + 1));
                kept->widget->setObjectName(QString::fromLatin1(groupKeyPrefix) + QString::number(i + 1));
                if (auto *list = qobject_cast<HostModulesList *>(kept->widget->child()); list && list->list())
                    list->list()->setHostNumber(i + 1);
            }
            m_groups.push_back(std::move(*kept));
            kept->widget = nullptr;
        };
        if (kept != old.end() && !inputs.empty() && kept->inputs == inputs) {
            keep();
            continue;
        }
        QList<ModuleRepositoryPtr> matching;
        for (const auto &m : ModuleListWidget::shownRepositories(modules))
            if (tileMatchesSearchKey(m, modules, m_searchKey))
                matching << m;
        if (matching.isEmpty())
            continue;
        Shown shown;
        for (const auto &m : ModuleListWidget::shownRepositories(matching))
            shown.emplace_back(m, m->slotNumber(), m->isStereo(), ModuleRepositoryExtension::isUnlinked(*m));
        // Past the budget a group that needs making waits (an old one shows
        // until then); at least one is made per pass.
        const bool waits = !whole && made > 0 && clock.nsecsElapsed() > buildBudget().count();
        if (kept != old.end() && (kept->shown == shown || waits)) {
            if (kept->shown == shown)
                kept->inputs = std::move(inputs);
            else
                rest = true;
            keep();
            continue;
        }
        if (waits) {
            rest = true;
            continue;
        }
        ++made;
        auto *list = new HostModulesList(matching, i + 1);
        auto *group = new LabeledContainer(QStringLiteral("H") + QString::number(i + 1), list, QColor::fromRgba(theme::colour::labeledContainerBorder),
                                           QColor::fromRgba(theme::colour::labeledContainerBackground), m_content);
        group->setObjectName(QString::fromLatin1(groupKeyPrefix) + QString::number(i + 1));
        // Hidden until it is near the view, keeping its room in the page.
        QSizePolicy policy = group->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        group->setSizePolicy(policy);
        group->hide();
        m_groups.push_back(Group{hosts[i], std::move(inputs), std::move(shown), i + 1, group});
    }
    for (auto &g : old) {
        if (!g.widget)
            continue;
        g.widget->hide();
        // Later: a tile of the group may be running a drag right now.
        g.widget->deleteLater();
    }
    const bool changed = made > 0 || std::any_of(old.begin(), old.end(), [](const Group &g) { return g.widget; });
    if (changed)
        fitPage();
    if (rest)
        queueRebuild();
}

void ModuleLibrary::fitPage()
{
    // The groups are placed top to bottom from the heights they were made
    // with at this width (a hidden group keeps its room), the page takes
    // the height they need, and then the ones near the view are shown, each
    // at its place. A group's height is asked once per width.
    if (!m_content->isVisible())
        return;
    const QSize view = m_scroll->viewport()->size();
    const int width = std::max(0, view.width() - 2 * pageSide);
    int y = pageEnd;
    for (auto &g : m_groups) {
        if (g.heightWidth != width) {
            g.heightWidth = width;
            g.height = std::max(0, g.widget->heightForWidth(width));
        }
        const QRect place(pageSide, y, width, g.height);
        if (g.widget->geometry() != place)
            g.widget->setGeometry(place);
        y += g.height + groupGap;
    }
    const int height = m_groups.empty() ? 2 * pageEnd : y - groupGap + pageEnd;
    const QSize page(view.width(), std::max(view.height(), height));
    if (m_content->size() != page)
        m_content->resize(page);
    showNearView();
}

bool ModuleLibrary::isGroupNearView(const QWidget *group) const
{
    const int view = m_scroll->viewport()->height();
    const int top = -m_content->y();
    return group->geometry().intersects(QRect(0, top - view, m_content->width(), 3 * view));
}

void ModuleLibrary::showNearView()
{
    if (!m_content->isVisible())
        return;
    for (const auto &g : m_groups) {
        const bool near = isGroupNearView(g.widget);
        if (near != g.widget->isVisible())
            g.widget->setVisible(near);
    }
}

void ModuleLibrary::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Groups made while the tab was away are placed before it is painted.
    fitPage();
}

bool ModuleLibrary::eventFilter(QObject *watched, QEvent *event)
{
    // The view changed size: the page takes its width and the groups their
    // heights for it.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitPage();
    return QWidget::eventFilter(watched, event);
}

void ModuleLibrary::queueRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            rebuild(false);
        },
        Qt::QueuedConnection);
}

QStringList ModuleLibrary::groupTitles() const
{
    QStringList out;
    for (const auto &g : m_groups)
        out << g.widget->label();
    return out;
}

QList<HostModulesList *> ModuleLibrary::groups() const
{
    QList<HostModulesList *> out;
    for (const auto &g : m_groups)
        out << qobject_cast<HostModulesList *>(g.widget->child());
    return out;
}
