#pragma once

#include <QtGlobal>

// The process-wide source of unique numbers: command handles, and the other
// users that need a number no one else holds. Runs on the one Qt thread.
class HandleCounter {
public:
    // Moves the counter on by one (modulo 2^32) and returns the new value.
    static quint32 next();
    static quint32 current();
    // For tests of the wrap-around.
    static void setCurrent(quint32 value);
};
