#pragma once

#include "async/broadcast.h"
#include "async/completer.h"
#include "feature/preset/domain/module_preset.h"
#include "state/bloc.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class PresetFileRepository;

// The preset list for the screens, the selected preset per model (by the
// model GUID's text) and the search text.
class ModulePresetListState {
public:
    QList<ModulePresetPtr> modulePresets;
    QMap<QString, QString> selectedPresetFileNameByGuid;
    QString searchQuery;

    struct Changes {
        std::optional<QList<ModulePresetPtr>> modulePresets = std::nullopt;
        std::optional<QMap<QString, QString>> selectedPresetFileNameByGuid = std::nullopt;
        std::optional<QString> searchQuery = std::nullopt;
    };
    ModulePresetListState copyWith(const Changes &c) const;

    // All presets whose name contains the search text, ignoring case; every
    // model's (the list view keeps its own model's).
    QList<ModulePresetPtr> filteredPresets() const;
    // The index in modulePresets of the first preset of that model with the
    // selected name.
    std::optional<int> getSelectedPresetIndexForGuid(const GUID &guid) const;
    // The selection for the model set to fileName, or removed without one.
    ModulePresetListState withSelectedPresetForGuid(const std::optional<QString> &fileName, const GUID &guid) const;

    QString toString() const;
    // The presets are compared by identity.
    friend bool operator==(const ModulePresetListState &, const ModulePresetListState &) = default;
};

class ModulePresetListEvent {
public:
    virtual ~ModulePresetListEvent() = default;
};

class ModulePresetListRead : public ModulePresetListEvent {
public:
    QString toString() const { return QStringLiteral("ModulePresetListRead"); }
};

class ModulePresetListSave : public ModulePresetListEvent {
public:
    explicit ModulePresetListSave(ModulePreset preset, morvi::Completer<void> written = {})
        : preset(std::move(preset)), written(std::move(written))
    {
    }
    ModulePreset preset;
    // Ends with the write: completed, or failed with its cause.
    morvi::Completer<void> written;
    QString toString() const { return QStringLiteral("ModulePresetListSave(%1)").arg(preset.fileName); }
};

class ModulePresetListSelect : public ModulePresetListEvent {
public:
    ModulePresetListSelect(GUID guid, int index) : guid(std::move(guid)), index(index) {}
    GUID guid;
    int index;
    QString toString() const { return QStringLiteral("ModulePresetListSelect(%1, %2)").arg(guid.string()).arg(index); }
};

class ModulePresetListSearchChanged : public ModulePresetListEvent {
public:
    explicit ModulePresetListSearchChanged(QString text) : text(std::move(text)) {}
    QString text;
    QString toString() const { return QStringLiteral("ModulePresetListSearchChanged(%1)").arg(text); }
};

// A save that the list started has failed: the selection it set goes.
class ModulePresetListSaveFailed : public ModulePresetListEvent {
public:
    ModulePresetListSaveFailed(GUID guid, QString fileName) : guid(std::move(guid)), fileName(std::move(fileName)) {}
    GUID guid;
    QString fileName;
    QString toString() const { return QStringLiteral("ModulePresetListSaveFailed(%1)").arg(fileName); }
};

// Sequential: events take effect in arrival order. Follows the repository's
// list broadcasts for its whole life.
class ModulePresetListBloc : public morvi::Bloc<ModulePresetListEvent, ModulePresetListState> {
public:
    explicit ModulePresetListBloc(PresetFileRepository &repository);
    ~ModulePresetListBloc() override;

    QCoro::Task<> read();
    // Returns the outcome of the write, for whoever shows it.
    morvi::Completer<void> save(ModulePreset preset);
    // Removes the file the preset was read from.
    QCoro::Task<> deletePreset(ModulePresetPtr preset);

    PresetFileRepository &repository() const { return m_repository; }
    void close() override;

private:
    static QCoro::Task<> saveInBackground(PresetFileRepository *repository, ModulePreset preset, morvi::Completer<void> written,
                                          std::weak_ptr<bool> alive, ModulePresetListBloc *bloc);

    PresetFileRepository &m_repository;
    morvi::Subscription m_listSubscription;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
