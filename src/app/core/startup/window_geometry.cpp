/*
 * Carries the window's geometry between the preferences store, which is given doubles, and the
 * window manager, which is given whole pixels. Restoring reads the stored width and height,
 * prepares the window, then shows and focuses it; saving asks the window manager and writes four
 * keys. centredIn() is plain arithmetic and touches neither service.
 */
#include "core/startup/window_geometry.h"

#include "core/platform/platform_services.h"
#include "core/startup/platform_utils.h"

#include <algorithm>
#include <utility>

QCoro::Task<> WindowGeometry::_restoreWindowSize()
{
    if (!PlatformUtils::isDesktop())
        co_return;
    auto &registry = PlatformServices::instance();
    auto &preferences = registry.require<PreferencesService>();
    auto &windows = registry.require<WindowManagerService>();
    const double width = preferences.getDouble(QStringLiteral("windowWidth")).value_or(kDefaultWidth);
    const double height = preferences.getDouble(QStringLiteral("windowHeight")).value_or(kDefaultHeight);
    WindowOptions options;
    options.size = QSize(qRound(width), qRound(height));
    options.center = true;
    options.minimumSize = minimumSize();
    co_await windows.waitUntilReadyToShow(options);
    co_await windows.show();
    co_await windows.focus();
}

QCoro::Task<> WindowGeometry::_saveWindowSize()
{
    if (!PlatformUtils::isDesktop())
        co_return;
    auto &registry = PlatformServices::instance();
    auto &preferences = registry.require<PreferencesService>();
    auto &windows = registry.require<WindowManagerService>();
    const QSize size = co_await windows.size();
    const QPoint position = co_await windows.position();
    const std::pair<QString, double> writes[] = {{QStringLiteral("windowWidth"), size.width()},
                                                 {QStringLiteral("windowHeight"), size.height()},
                                                 {QStringLiteral("windowX"), position.x()},
                                                 {QStringLiteral("windowY"), position.y()}};
    // An exception from one write leaves the loop, so the keys after it are not written.
    for (const auto &[key, value] : writes) {
        QCoro::Task<> write = preferences.set(key, value);
        co_await write;
    }
}

QRect WindowGeometry::centredIn(QSize size, QSize minimum, QRect available)
{
    // The minimum is applied last and so wins over the area: a width of 1600 in an area 1000 wide
    // becomes 1000, then 1024 if that is the minimum.
    const int width = std::max(std::min(size.width(), available.width()), minimum.width());
    const int height = std::max(std::min(size.height(), available.height()), minimum.height());
    QRect placed(0, 0, width, height);
    placed.moveCenter(available.center());
    // With a 1024 by 790 window in an area of 1000 by 700 at 0,0, centring gives left -12 and top
    // -45, and both are raised to 0. moveLeft() and moveTop() shift the rectangle without resizing
    // it.
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    return placed;
}
