/*
 * Keeps the provider's answer in one process-wide optional: init() fills or replaces it, and
 * packageInfo() lends a reference into it that resetForTesting() ends.
 */
#include "core/startup/package_info_service.h"

#include <optional>
#include <stdexcept>

namespace {
std::optional<PackageInfo> &held()
{
    static std::optional<PackageInfo> p;
    return p;
}
}  // namespace

QCoro::Task<> PackageInfoService::init()
{
    auto &provider = PlatformServices::instance().require<PackageInfoProvider>();
    // If the provider throws, the value held before stays in place.
    held() = co_await provider.packageInfo();
}

const PackageInfo &PackageInfoService::packageInfo()
{
    if (!held())
        throw std::logic_error("PackageInfoService read before init");
    return *held();
}

void PackageInfoService::resetForTesting()
{
    held().reset();
}
