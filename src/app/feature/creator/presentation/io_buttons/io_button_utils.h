#pragma once

#include "core/services/key_service/ui_key.h"
#include "feature/creator/application/creator_state.h"
#include "feature/host/domain/bus.h"
#include "feature/host/domain/path.h"
#include "feature/host/domain/port.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The font and colour of the IO button texts.
struct IOButtonTextStyle {
    QFont font;
    QColor colour;
};

// Port naming, port-grid sizing and the port-to-column test shared by the IO
// buttons and the path dialog. No state.
namespace IOButtonUtils {

// A host with more than eight inputs counts its ports in banks of eight:
// "A" for the first eight inputs, "D" for the others and for every output.
QString getIOButtonText(bool isDigitalHost, bool isInput, const QString &portNumber);

// Height of a grid of port buttons, eight to a row; 44 with no host chosen.
int getGroupContainerHeight(std::optional<int> portCount);

// Inputs from the ninth on come first on a host with more than eight.
QList<Port> reArrangeDigitalPort(QList<Port> ports);

// True when the port may not be chosen for the column. The callback gets the
// negated answer, except on the early exits (no host, negative column, no
// module in the path), where it is not called.
bool isPortSlotCompatible(int column, bool noHostChosen, bool isInput, const std::function<void(bool)> &callback, const Path &path,
                          const Port &port);

IOButtonTextStyle getTextStyle(QColor colour);

}  // namespace IOButtonUtils

// What one IO button shows, as the creator view hands it over.
struct IOButtonData {
    QString text;  // already a display text; "" for no port
    int column = 0;
    bool isInput = true;
    std::optional<Bus> bus;  // the input bus (input button) or the output bus
    std::optional<int> hostNumber;  // host index + 1
    UiKey key = UiKey::text(QString());

    // The button of the path in `column` of the creator data: its host is the
    // one at the path's hostPathIndex when that lies in the host list, and
    // counts as digital with more than eight input ports.
    static IOButtonData forPath(const CreatorData &data, int column, bool isInput);
    // The key alone, without reading the host's ports.
    static UiKey keyForPath(const CreatorData &data, int column, bool isInput);
};
