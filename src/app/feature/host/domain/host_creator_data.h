/*
 * Holds the paths, ports and buses of one host as a plain value that is changed by copying.
 * copyWith replaces the lists named in Changes and keeps the others, but the invoker is not
 * carried over.
 */
#pragma once

#include "feature/host/domain/bus.h"
#include "feature/host/domain/host_enums.h"
#include "feature/host/domain/path.h"
#include "feature/host/domain/port.h"

#include <QList>

#include <optional>

// One host's contribution to the editor. Never written to a file.
class HostCreatorData {
public:
    QList<Path> paths;  // one per host input
    QList<Port> inputPorts;
    QList<Port> outputPorts;
    QList<Bus> busses;
    HostCreatorDataInvoker invoker = HostCreatorDataInvoker::others;

    // An empty list is a change too and clears the field; only nullopt keeps what was there.
    struct Changes {
        std::optional<QList<Path>> paths = std::nullopt;
        std::optional<QList<Port>> inputPorts = std::nullopt;
        std::optional<QList<Port>> outputPorts = std::nullopt;
        std::optional<QList<Bus>> busses = std::nullopt;
        std::optional<HostCreatorDataInvoker> invoker = std::nullopt;  // missing: others
    };
    HostCreatorData copyWith(const Changes &c) const
    {
        HostCreatorData d = *this;
        if (c.paths)
            d.paths = *c.paths;
        if (c.inputPorts)
            d.inputPorts = *c.inputPorts;
        if (c.outputPorts)
            d.outputPorts = *c.outputPorts;
        if (c.busses)
            d.busses = *c.busses;
        // Copying a moduleDrag object with just new paths gives others, so a caller has to pass
        // moduleDrag again for each copy that still belongs to the drag.
        d.invoker = c.invoker.value_or(HostCreatorDataInvoker::others);
        return d;
    }

    friend bool operator==(const HostCreatorData &, const HostCreatorData &) = default;
};
