#pragma once

// Moved to tests/fakes/; this path stays while tests still name it.
#include "fakes/stub_host_repository.h"
