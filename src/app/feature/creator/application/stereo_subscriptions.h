#pragma once

#include "async/broadcast.h"
#include "feature/module/domain/module_repository.h"

#include <QString>

#include <compare>
#include <functional>
#include <map>
#include <optional>

// Which module instance a stereo subscription follows. A pair, not "id + 1":
// module ids are random up to 999,999, so id + 1 may be another module's id.
struct StereoSubscriptionKey {
    int id = 0;
    bool secondSlot = false;  // the second-slot instance of a module split into two monos

    static StereoSubscriptionKey of(const ModuleRepository &m) { return {m.id(), ModuleRepositoryExtension::isSecondSlot(m)}; }
    static StereoSubscriptionKey first(int id) { return {id, false}; }
    static StereoSubscriptionKey second(int id) { return {id, true}; }
    QString toString() const { return QString::number(id) + (secondSlot ? QStringLiteral(" (second slot)") : QString()); }

    friend auto operator<=>(const StereoSubscriptionKey &, const StereoSubscriptionKey &) = default;
};

using StereoSubscriptionMap = std::map<StereoSubscriptionKey, morvi::Subscription>;
// Follows the module's stereo changes under the key (the instance's own key when none).
using SubscribeToModuleIsStereo = std::function<void(ModuleRepositoryPtr module, std::optional<StereoSubscriptionKey> key)>;
using UnsubscribeToModuleIsStereo = std::function<void(StereoSubscriptionKey key)>;
