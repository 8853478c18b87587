#pragma once

#include "feature/gang/domain/gang.h"
#include "feature/gang_2/presentation/gang_scope.h"
#include "feature/module/domain/module_repository.h"
#include "async/broadcast.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class ModuleBloc;
class QLabel;
class ModuleWidget;

// The grey note the gang screens show where a list is empty.
QLabel *gangEmptyNote(const QString &text, QWidget *parent);

// Module tiles to pick for ganging, grouped by model in the order models
// first occur. Without a gang all modules; with one, the gang's members;
// with a gang and a model guid, that model's modules outside every gang.
// A click toggles the module's selection; selected tiles have a white border,
// others their gang's colour.
class GangModuleList : public QWidget {
    Q_OBJECT
public:
    GangModuleList(GangScope scope, std::optional<GangKey> gang = std::nullopt, std::optional<QString> guid = std::nullopt,
                   QWidget *parent = nullptr);
    ~GangModuleList() override;

    static QList<ModuleRepositoryPtr> shownModules(const QList<ModuleRepositoryPtr> &modules, const QList<Gang> &gangs,
                                                   const std::optional<GangKey> &gang, const std::optional<QString> &guid);
    const QList<ModuleWidget *> &tiles() const { return m_tiles; }
    // Shown in place of the tiles while there is no module to show.
    void setEmptyText(const QString &text);
    const QList<ModuleRepositoryPtr> &shown() const { return m_shown; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void refresh();
    void rebuild(const QList<ModuleRepositoryPtr> &shown);
    void updateBorders();
    QList<QRect> layoutFor(int width) const;

    GangScope m_scope;
    std::optional<GangKey> m_gang;
    std::optional<QString> m_guid;
    QList<ModuleRepositoryPtr> m_modules;
    QList<ModuleRepositoryPtr> m_shown;
    QList<ModuleWidget *> m_tiles;
    QLabel *m_empty = nullptr;
    std::vector<std::unique_ptr<ModuleBloc>> m_blocs;
    morvi::Subscription m_gangSub;
    morvi::Subscription m_setupSub;
    morvi::Subscription m_modulesSub;
};
