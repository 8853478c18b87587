#pragma once

#include "feature/host/domain/path.h"

#include <QList>
#include <QStringList>

// Operations on a list of paths (a grid: paths are columns, cells rows).
namespace PathListExtension {
QList<ModuleRepositoryPtr> moduleRepositories(const QList<Path> &paths);
QList<PresetModule> presetModules(const QList<Path> &paths);
int maxModuleCount(const QList<Path> &paths);
int mostNumberOfModules(const QList<Path> &paths);
// False for an empty list and when some path has no cells.
bool needToAddEmptyModule(const QList<Path> &paths);
QStringList labels(const QList<Path> &paths);
QList<Path> whereTitle(const QList<Path> &paths, const QString &title);
void sortByHostPathIndices(QList<Path> &paths);
void updatePathCreatorIndex(QList<Path> &paths);
// Labels unlabelled paths "Path n" and hands labels to the modules; true
// when anything changed.
bool updatePathLabels(QList<Path> &paths);
QString getSecondSlotPathLabel(const QList<Path> &paths, const ModuleRepository &module);
bool isModuleStereoSecondSlot(const QList<Path> &paths, int pathIndex, const ModuleRepository *moduleRepository,
                              const PresetModule *presetModule = nullptr);
int getOtherStereoPartPathIndex(const QList<Path> &paths, int row, int pathIndex);
bool isSecondSlotModuleRepositoryLoaded(const QList<Path> &paths, const ModuleRepository &module);
QList<Path> updateFromOtherPaths(const QList<Path> &paths, int hostIndex, const QList<Path> &otherPaths);
void updatePresetModuleIdByOldId(QList<Path> &paths, int newId, int oldId);
QList<Path> populatePresetModulesFromModuleRepositories(const QList<Path> &paths);
}  // namespace PathListExtension
