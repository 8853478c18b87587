/*
 * Hands out numbers from one shared counter; the first next() returns 1, not 0.
 */
#include "core/aes70/helper/handle_counter.h"

namespace {
quint32 g_counter = 0;
}

quint32 HandleCounter::next()
{
    return ++g_counter;
}  // unsigned: wraps to 0 after 2^32 - 1

quint32 HandleCounter::current()
{
    return g_counter;
}

void HandleCounter::setCurrent(quint32 value)
{
    g_counter = value;
}
