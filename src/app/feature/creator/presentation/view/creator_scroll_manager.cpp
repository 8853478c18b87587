#include "feature/creator/presentation/view/creator_scroll_manager.h"

#include <algorithm>
#include <cmath>

CreatorScrollManager::CreatorScrollManager(QObject *parent) : QObject(parent) {}

bool &CreatorScrollManager::isDesktop()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN) || defined(Q_OS_LINUX)
    static bool desktop = true;
#else
    static bool desktop = false;
#endif
    return desktop;
}

void CreatorScrollManager::followRange(QScrollBar *grid, QScrollBar *bar, QObject *context)
{
    if (!grid || !bar)
        return;
    auto apply = [grid = QPointer<QScrollBar>(grid), bar = QPointer<QScrollBar>(bar)] {
        if (!grid || !bar)
            return;
        bar->setPageStep(grid->pageStep());
        bar->setRange(grid->minimum(), grid->maximum());
    };
    connect(grid, &QScrollBar::rangeChanged, context, apply);
    apply();
}

void CreatorScrollManager::initialize()
{
    followRange(verticalController, verticalBarController, this);
    followRange(horizontalController, horizontalBarController, this);
    if (verticalController)
        connect(verticalController, &QScrollBar::valueChanged, this, [this] { syncVerticalFromInner(); });
    if (verticalBarController)
        connect(verticalBarController, &QScrollBar::valueChanged, this, [this] { syncVerticalFromOuter(); });
    if (horizontalController)
        connect(horizontalController, &QScrollBar::valueChanged, this, [this] { syncHorizontalFromInner(); });
    if (horizontalBarController)
        connect(horizontalBarController, &QScrollBar::valueChanged, this, [this] { syncHorizontalFromOuter(); });
}

void CreatorScrollManager::dispose()
{
    for (QScrollBar *c :
         {verticalController.data(), verticalBarController.data(), horizontalController.data(), horizontalBarController.data()})
        if (c)
            disconnect(c, nullptr, this, nullptr);
}

void CreatorScrollManager::copy(QScrollBar *from, QScrollBar *to, bool &guard)
{
    if (guard || !from || !to || from->value() == to->value())
        return;
    guard = true;
    to->setValue(from->value());
    guard = false;
}

void CreatorScrollManager::syncVerticalFromInner()
{
    copy(verticalController, verticalBarController, isSyncingVertical);
}

void CreatorScrollManager::syncVerticalFromOuter()
{
    if (isVerticalBarScrolling || isVerticalBarHovered)
        copy(verticalBarController, verticalController, isSyncingVertical);
}

void CreatorScrollManager::syncHorizontalFromInner()
{
    copy(horizontalController, horizontalBarController, isSyncingHorizontal);
}

void CreatorScrollManager::syncHorizontalFromOuter()
{
    if (isHorizontalBarScrolling || isHorizontalBarHovered)
        copy(horizontalBarController, horizontalController, isSyncingHorizontal);
}

bool CreatorScrollManager::handlePointerScroll(QPointF scrollDelta)
{
    if (!isDesktop() || !isHorizontalBarHovered || !horizontalController)
        return false;
    const double step = scrollDelta.x() != 0 ? scrollDelta.x() : scrollDelta.y();
    const double target = std::clamp(horizontalController->value() + step, 0.0, double(horizontalController->maximum()));
    isSyncingHorizontal = true;
    horizontalController->setValue(int(std::lround(target)));
    if (horizontalBarController)
        horizontalBarController->setValue(int(std::lround(target)));
    isSyncingHorizontal = false;
    return true;
}
