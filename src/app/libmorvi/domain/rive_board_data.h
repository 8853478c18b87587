#pragma once

#include "libmorvi/domain/client_models.h"
#include "libmorvi/domain/rive_control.h"

#include "core/json/json.h"

#include <QList>
#include <QString>

namespace libmorvi {

class RiveBoardDataEntity : public RiveBoardDataLibmorvi {
public:
    QString riveArtboard;
    QList<RiveControl> assets;

    friend bool operator==(const RiveBoardDataEntity &a, const RiveBoardDataEntity &b)
    {
        return a.riveArtboard == b.riveArtboard && a.assets == b.assets;
    }
};

// One board of a module description as the check reads it.
class RiveBoardData final : public RiveBoardDataEntity {
public:
    RiveBoardData() = default;
    RiveBoardData(QString riveArtboard, QList<RiveControl> assets)
    {
        this->riveArtboard = std::move(riveArtboard);
        this->assets = std::move(assets);
    }

    // Throws ModuleDescriptionError: a type error for a text member of
    // another kind or an "assets" that is not a list, a format error for a
    // colour that is not hexadecimal or a size that is not finite, and
    // whatever RiveControl::fromJson throws for a control.
    static RiveBoardData fromJson(const Json &map);

    // "RRGGBB" and "#RRGGBB" are opaque; "AARRGGBB" and "#AARRGGBB" carry
    // their alpha. Returns the ARGB value; throws the format error naming
    // `member` for a text that is not hexadecimal.
    static quint32 hexToColor(const QString &text, const char *member = "colour");

    friend bool operator==(const RiveBoardData &, const RiveBoardData &) = default;
};

}  // namespace libmorvi
