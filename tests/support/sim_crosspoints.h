#pragma once

#include "sim/sim_host.h"

namespace testing_support {

// Crosspoints a simulated host muted (SetState "muted" on a matrix member):
// what takes a routing away. A push unmutes every crosspoint it routes, also
// those already unmuted.
inline int crosspointMutes(const morvi::sim::SimHost &sim)
{
    int n = 0;
    for (const auto &c : sim.commands())
        n += c.target > morvi::sim::kMatrixONo && c.target < 20000 && c.method == morvi::sim::MethodId{4, 2} && !c.params.isEmpty() &&
                c.params[0] == 1
            ? 1
            : 0;
    return n;
}

}  // namespace testing_support
