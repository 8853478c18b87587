#include "feature/panel/presentation/module_library.h"

#include "feature/module/presentation/widget/module_widget.h"
#include "feature/widgets/labeled_container.h"
#include "presentation_2/custom_scroll_bar.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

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
    // The bar wraps the scroll area.
    m_bar = new CustomScrollBar(m_scroll, Qt::Vertical, false, false);
    layout->addWidget(m_bar);
    if (m_search) {
        m_searchKey = moduleLibrarySearchKey(m_search->text());
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_searchKey = moduleLibrarySearchKey(text);
            rebuild();
        });
    }
    m_subscription = m_bloc.listen([this](const AllHostsState &) { rebuild(); });
    rebuild();
}

ModuleLibrary::~ModuleLibrary()
{
    m_subscription.cancel();
}

void ModuleLibrary::rebuild()
{
    const auto hosts = m_bloc.state().hosts;
    bool anyModule = false;
    for (const auto &h : hosts)
        if (h && !h->moduleRepositories().isEmpty())
            anyModule = true;
    // Every build makes its groups anew.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(12);
    if (anyModule) {
        for (int i = 0; i < hosts.size(); ++i) {
            if (!hosts[i])
                continue;
            QList<ModuleRepositoryPtr> matching;
            for (const auto &m : hosts[i]->moduleRepositories())
                if (m && moduleMatchesSearchKey(*m, m_searchKey))
                    matching << m;
            if (matching.isEmpty())
                continue;
            auto *list = new HostModulesList(matching, i + 1);
            auto *group = new LabeledContainer(QStringLiteral("H") + QString::number(i + 1), list);
            group->setObjectName(QString::fromLatin1(groupKeyPrefix) + QString::number(i + 1));
            column->addWidget(group);
        }
    }
    column->addStretch(1);
    if (auto *old = m_scroll->takeWidget())
        old->deleteLater();
    m_content = content;
    m_scroll->setWidget(content);
}

QStringList ModuleLibrary::groupTitles() const
{
    QStringList out;
    if (m_content)
        for (auto *g : m_content->findChildren<LabeledContainer *>(QString(), Qt::FindDirectChildrenOnly))
            out << g->label();
    return out;
}

QList<HostModulesList *> ModuleLibrary::groups() const
{
    QList<HostModulesList *> out;
    if (m_content)
        for (auto *g : m_content->findChildren<LabeledContainer *>(QString(), Qt::FindDirectChildrenOnly))
            out << qobject_cast<HostModulesList *>(g->child());
    return out;
}
