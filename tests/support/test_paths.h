#pragma once

#include <QString>

namespace testing_support {

// The checkout and the folder beside it that holds the shared samples. ctest
// passes both in the environment; a test program started by hand falls back
// to the folders this build was configured in.
QString sourceDir();
QString sharedDir();

}  // namespace testing_support
