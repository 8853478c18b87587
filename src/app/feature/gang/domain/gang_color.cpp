/*
 * Defines the eight gang colours and finds them by id. Each id is its index plus one: yellow has
 * index 0 and id 1.
 */
#include "feature/gang/domain/gang_color.h"

const GangColor GangColor::yellow{0, 1, 0xFFF4BF00u, "yellow"};
const GangColor GangColor::morviBlue{1, 2, 0xFF6FBCCCu, "morviBlue"};
const GangColor GangColor::magenta{2, 3, 0xFFFF00F5u, "magenta"};
const GangColor GangColor::green{3, 4, 0xFF43A047u, "green"};
const GangColor GangColor::red{4, 5, 0xFFE53834u, "red"};
const GangColor GangColor::blue{5, 6, 0xFF1D5FE4u, "blue"};
const GangColor GangColor::orange{6, 7, 0xFFFB8A00u, "orange"};
const GangColor GangColor::purple{7, 8, 0xFF7C4DFFu, "purple"};

const std::array<GangColor, 8> &GangColor::values()
{
    // Copied from the constants on the first call; the order must follow the index field.
    static const std::array<GangColor, 8> all{yellow, morviBlue, magenta, green, red, blue, orange, purple};
    return all;
}

std::optional<GangColor> GangColor::fromId(int id)
{
    // Id 3 gives magenta; 0 and 9 match nothing and give nullopt.
    for (const auto &c : values())
        if (c.id == id)
            return c;
    return std::nullopt;
}
