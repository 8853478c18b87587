/*
 * Hands out one shared constant configuration built from the struct's default values.
 */
#include "core/startup/runtime_flags.h"

const RuntimeFlagsConfig &RuntimeFlags::config()
{
    static const RuntimeFlagsConfig c{};
    return c;
}
