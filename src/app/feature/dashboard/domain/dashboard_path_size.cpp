/*
 * Maps the column sizes to their widths, texts and factors, and steps a size up for zooming.
 * Factors are the enum values plus one, so the functions here rely on the enumerators staying
 * consecutive from 0.
 */
#include "feature/dashboard/domain/dashboard_path_size.h"

namespace DashboardPathSizes {

int index(DashboardPathSize size)
{
    return static_cast<int>(size);
}

int factor(DashboardPathSize size)
{
    return static_cast<int>(size) + 1;
}

double width(DashboardPathSize size)
{
    switch (size) {
    case DashboardPathSize::s: return 214;
    case DashboardPathSize::m: return 315;
    case DashboardPathSize::l: return 477;
    case DashboardPathSize::xl: return 577;
    }
    // Reached only for a value that is no enumerator, which is treated as medium.
    return 315;
}

QString name(DashboardPathSize size)
{
    switch (size) {
    case DashboardPathSize::s: return QStringLiteral("Small");
    case DashboardPathSize::m: return QStringLiteral("Medium");
    case DashboardPathSize::l: return QStringLiteral("Large");
    case DashboardPathSize::xl: return QStringLiteral("Extra Large");
    }
    return QStringLiteral("Medium");
}

QString label(DashboardPathSize size)
{
    switch (size) {
    case DashboardPathSize::s: return QStringLiteral("S");
    case DashboardPathSize::m: return QStringLiteral("M");
    case DashboardPathSize::l: return QStringLiteral("L");
    case DashboardPathSize::xl: return QStringLiteral("XL");
    }
    return QStringLiteral("M");
}

DashboardPathSize fromFactor(int n)
{
    if (n < 1)
        return DashboardPathSize::s;
    // Clamped before the cast below, so that 2 gives m and 7 gives xl.
    if (n >= 4)
        return DashboardPathSize::xl;
    return static_cast<DashboardPathSize>(n - 1);
}

DashboardPathSize zoomedIn(DashboardPathSize size)
{
    // Two sizes up, stopping at xl: s (1) becomes 3, l; m (2) becomes 4, xl.
    return fromFactor(factor(size) + 2);
}

}  // namespace DashboardPathSizes
