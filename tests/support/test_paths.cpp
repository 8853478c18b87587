// The configured folders are compiled into this one small unit only: an
// absolute path in a unit's flags makes ccache miss that unit in a clone in
// another folder.
#include "support/test_paths.h"

namespace testing_support {

namespace {

QString fromEnvironment(const char *name, const char *configured)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromLocal8Bit(configured) : value;
}

}  // namespace

QString sourceDir()
{
    return fromEnvironment("MORVI_SOURCE_DIR", MORVI_CONFIGURED_SOURCE_DIR);
}

QString sharedDir()
{
    return fromEnvironment("MORVI_SHARED_DIR", MORVI_CONFIGURED_SHARED_DIR);
}

}  // namespace testing_support
