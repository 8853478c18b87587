/*
 * Turns the compile-time target into one process-wide set of flags, held in an optional that is
 * empty until init() fills it. Each getter goes through read(), which throws while the optional is
 * empty, so init() has to run first. The combined queries are built from the single getters and
 * throw in the same way.
 */
#include "core/startup/platform_utils.h"

#include <optional>
#include <stdexcept>

namespace {

struct Flags {
    bool isWeb = false;
    bool isAndroid = false;
    bool isFuschia = false;
    bool isIos = false;
    bool isLinux = false;
    bool isMacos = false;
    bool isWindows = false;
    bool isTablet = false;
};

std::optional<Flags> &flags()
{
    static std::optional<Flags> f;
    return f;
}

const Flags &read()
{
    if (!flags())
        throw std::logic_error("PlatformUtils read before init");
    return *flags();
}

}  // namespace

QCoro::Task<> PlatformUtils::init()
{
    if (flags())
        throw std::logic_error("PlatformUtils.init run twice");
    Flags f;
#if defined(Q_OS_ANDROID)
    // Qt defines Q_OS_LINUX on Android as well, so this test has to come before the Linux one, or
    // Android would count as a desktop.
    f.isAndroid = true;
#elif defined(Q_OS_IOS)
    f.isIos = true;
#elif defined(Q_OS_MACOS)
    f.isMacos = true;
#elif defined(Q_OS_WIN)
    f.isWindows = true;
#elif defined(Q_OS_LINUX)
    f.isLinux = true;
#endif
    // On a target that matches no branch the flags are still stored, all false, so later reads
    // succeed.
    flags() = f;
    co_return;
}

bool PlatformUtils::isWeb()
{
    return read().isWeb;
}
bool PlatformUtils::isAndroid()
{
    return read().isAndroid;
}
bool PlatformUtils::isFuschia()
{
    return read().isFuschia;
}
bool PlatformUtils::isIos()
{
    return read().isIos;
}
bool PlatformUtils::isLinux()
{
    return read().isLinux;
}
bool PlatformUtils::isMacos()
{
    return read().isMacos;
}
bool PlatformUtils::isWindows()
{
    return read().isWindows;
}
bool PlatformUtils::isTablet()
{
    return read().isTablet;
}

bool PlatformUtils::isDesktop()
{
    return isLinux() || isMacos() || isWindows();
}
bool PlatformUtils::isMobile()
{
    return isAndroid() || isFuschia() || isIos();
}
bool PlatformUtils::isApple()
{
    return isMacos() || isIos();
}

void PlatformUtils::setTablet()
{
    read();
    // Recognising a tablet on a mobile platform is not part of this system.
    if (!isMobile())
        flags()->isTablet = false;
}

void PlatformUtils::resetForTesting()
{
    flags().reset();
}
