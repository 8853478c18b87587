#include "async/descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace morvi {

void prepareDescriptors(int reserve)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
#ifdef OPEN_MAX
        // macOS refuses a soft limit above OPEN_MAX.
        raised.rlim_cur = std::min<rlim_t>(raised.rlim_cur, OPEN_MAX);
#endif
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const rlim_t top = std::min<rlim_t>(limit.rlim_cur, rlim_t(std::max(reserve, 0)));
    if (top < 2)
        return;
    // A descriptor at the top makes the table that long; it stays so.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return;
    const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, int(top - 1));
    if (high >= 0)
        ::close(high);
    ::close(probe);
}

}  // namespace morvi
