#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// One of the eight gang colours. The id is what slot labels and gang records
// carry; the colour is 32-bit ARGB.
struct GangColor {
    int index;
    int id;
    std::uint32_t color;
    const char *name;

    static const GangColor yellow;
    static const GangColor morviBlue;
    static const GangColor magenta;
    static const GangColor green;
    static const GangColor red;
    static const GangColor blue;
    static const GangColor orange;
    static const GangColor purple;

    // In declaration order.
    static const std::array<GangColor, 8> &values();
    // The first colour with that id, or nullopt.
    static std::optional<GangColor> fromId(int id);

    friend bool operator==(const GangColor &a, const GangColor &b) { return a.index == b.index; }
};
