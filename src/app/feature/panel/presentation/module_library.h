#pragma once

#include "async/broadcast.h"
#include "feature/module/domain/module_repository.h"
#include "feature/panel/application/all_hosts_bloc.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <tuple>
#include <vector>

class CustomScrollBar;
class QLineEdit;
class LabeledContainer;
class QScrollArea;

// The library's search key: trimmed, lower case, trimmed again.
QString moduleLibrarySearchKey(const QString &text);
// The serial the library searches: a second-slot instance of an unlinked
// stereo module is found as "<serial>-<slot>".
QString moduleLibrarySerialNumber(const ModuleRepository &module);
// The empty key matches every module; otherwise the serial, model name or
// manufacturer, in lower case, contains the key.
bool moduleMatchesSearchKey(const ModuleRepository &module, const QString &key);
// Whether a shown tile's module, or a half it stands for among the host's
// modules, matches.
bool tileMatchesSearchKey(const ModuleRepositoryPtr &shown, const QList<ModuleRepositoryPtr> &modules, const QString &key);

// One host's tiles; nothing for an empty list.
class HostModulesList : public QWidget {
    Q_OBJECT
public:
    HostModulesList(QList<ModuleRepositoryPtr> modules, int hostNumber, QWidget *parent = nullptr);
    class ModuleListWidget *list() const { return m_list; }

private:
    ModuleListWidget *m_list = nullptr;
};

// The Library tab: one labelled group per host ("H" and its position in the
// host list from 1) with the modules that match the panel's search text.
// On every host-list state and search change only the groups whose modules
// changed are made anew; a group whose host moved in the list is renumbered
// in place; the others stay as they are. Only the groups within a page of
// the view are shown; the others keep their room hidden, so that showing the
// tab or a new group touches a few groups and not every tile of a hundred
// hosts.
class ModuleLibrary : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "module_library";
    static constexpr const char *groupKeyPrefix = "module_library_group_";  // + host position from 1

    ModuleLibrary(AllHostsBloc &bloc, QLineEdit *searchTextfieldController, QWidget *parent = nullptr);
    ~ModuleLibrary() override;

    // Time one host-list state may spend making groups before the rest wait
    // for a later turn (many hosts start at once); a search change makes
    // all at once. Showing and laying out what was made costs about as much
    // again, in the same pass of the loop as socket reads and posted calls.
    static std::chrono::nanoseconds &buildBudget();
    // The groups that are within a page of the view.
    bool isGroupNearView(const QWidget *group) const;

    const QString &searchKey() const { return m_searchKey; }
    // The groups shown, in order, with their titles.
    QStringList groupTitles() const;
    QList<HostModulesList *> groups() const;

private:
    // What a group's tiles were made from: the modules shown, with the
    // slot and stereo state that decide which get a tile and how wide.
    using Shown = std::vector<std::tuple<ModuleRepositoryPtr, int, bool, bool>>;
    // What decides the tiles of a host without a search: its modules with
    // their slot and stereo state.
    using Inputs = std::vector<std::tuple<ModuleRepositoryPtr, int, std::optional<int>, bool, bool, int, DeviceUrl>>;
    struct Group {
        HostRepositoryPtr host;
        Inputs inputs;  // empty while a search is typed
        Shown shown;
        int number = 0;
        LabeledContainer *widget = nullptr;
        int heightWidth = -1;  // the width its height was asked for
        int height = 0;
    };
    // The page's margins and the gap between groups.
    static constexpr int pageSide = 20;
    static constexpr int pageEnd = 8;
    static constexpr int groupGap = 12;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild(bool whole);
    void queueRebuild();
    void fitPage();
    void showNearView();

    AllHostsBloc &m_bloc;
    QPointer<QLineEdit> m_search;
    QString m_searchKey;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    std::vector<Group> m_groups;  // as shown, top to bottom
    CustomScrollBar *m_bar = nullptr;
    morvi::Subscription m_subscription;
    bool m_rebuildQueued = false;
};
