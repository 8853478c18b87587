#pragma once

// Moved to tests/fakes/; this path stays while tests still name it.
#include "fakes/fake_module_repository.h"
