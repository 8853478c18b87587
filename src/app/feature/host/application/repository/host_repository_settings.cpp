/*
 * Keeps one settings object for the process, built on first use.
 */
#include "feature/host/application/repository/host_repository_settings.h"

HostRepositorySettings &HostRepositorySettings::current()
{
    static HostRepositorySettings settings;
    return settings;
}
