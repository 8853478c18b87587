/*
 * Keeps one changeable process-wide settings object, built on first use.
 */
#include "libmorvi/infrastructure/websocket/connection_settings.h"

ConnectionSettings &ConnectionSettings::current()
{
    static ConnectionSettings s;
    return s;
}
