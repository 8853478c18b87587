#pragma once

#include "core/platform/platform_services.h"

#include <QCoroTask>

// The application's version information as the platform reports it.
class PackageInfoService {
public:
    // Asks the registry's PackageInfoProvider; its failure reaches the caller.
    static QCoro::Task<> init();
    // Throws std::logic_error before init().
    static const PackageInfo &packageInfo();

    static void resetForTesting();
};
