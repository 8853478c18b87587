#pragma once

#include "feature/module/domain/mono_part.h"
#include "feature/module/domain/rive_control.h"
#include "feature/module/domain/rive_control_information.h"
#include "feature/preset/domain/preset_rive.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One board (an artboard of the faceplate animation) with its controls.
class RiveDatum {
public:
    double riveWidth = 0.0;
    double riveHeight = 0.0;
    QString riveArtboard;
    QString moduleInfo;
    QList<RiveControlInformation> assets;
    QString label;
    bool initiallyLoaded = false;
    QList<RiveControl> riveControls;
    MonoPart monoPart = MonoPart::left;
    int index = 0;

    struct Changes {
        std::optional<QList<RiveControl>> riveControls = std::nullopt;
        std::optional<int> index = std::nullopt;
    };
    RiveDatum copyWith(const Changes &c) const;

    // monoPart follows isRightPart; the "monoPart" key is not read.
    static RiveDatum fromJson(const Json &map, bool isRightPart = false);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const RiveDatum &, const RiveDatum &) = default;
};

// Board lists are shared immutable values: the same list can be told from an
// equal one.
using RiveDataList = std::shared_ptr<const QList<RiveDatum>>;

namespace RiveDataEx {
// One record per control of every board: name, value and board position.
QList<PresetRive> presetRives(const QList<RiveDatum> &boards);
}  // namespace RiveDataEx
