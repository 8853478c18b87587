#pragma once

#include <QString>

#include <array>

// The dashboard's column sizes, in this order.
enum class DashboardPathSize { s = 0, m = 1, l = 2, xl = 3 };

namespace DashboardPathSizes {
inline constexpr std::array<DashboardPathSize, 4> all{DashboardPathSize::s, DashboardPathSize::m, DashboardPathSize::l,
                                                      DashboardPathSize::xl};

int index(DashboardPathSize size);
int factor(DashboardPathSize size);
// The faceplate width of a column of that size, logical pixels.
double width(DashboardPathSize size);
// The text stored in the preferences ("Medium").
QString name(DashboardPathSize size);
// The app bar button's text ("M").
QString label(DashboardPathSize size);
// s below 1, xl from 4 on.
DashboardPathSize fromFactor(int factor);
DashboardPathSize zoomedIn(DashboardPathSize size);
}  // namespace DashboardPathSizes
