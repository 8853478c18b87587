#pragma once

#include <QCoroTask>

// Process-wide platform flags, written once by init() and read everywhere
// else. They report the truth of the running system. Window behaviour that
// the product gives its macOS desktop window is keyed on isDesktop(), so
// that it holds on every desktop.
class PlatformUtils {
public:
    // Sets the flags; a second call throws std::logic_error.
    static QCoro::Task<> init();

    // Reading before init() throws std::logic_error.
    static bool isWeb();
    static bool isAndroid();
    static bool isFuschia();
    static bool isIos();
    static bool isLinux();
    static bool isMacos();
    static bool isWindows();
    static bool isTablet();

    static bool isDesktop();  // Linux, macOS or Windows
    static bool isMobile();  // Android, Fuchsia or iOS
    static bool isApple();  // macOS or iOS

    // Called on every build of the root component; false off mobile.
    static void setTablet();

    // For tests: forget the flags so that init() may run again.
    static void resetForTesting();
};
