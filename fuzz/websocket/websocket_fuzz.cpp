// libFuzzer entry of the WebSocket frame reader; the input's form is in
// websocket_fuzz_input.h.
#include "websocket_fuzz_input.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (const char *failed = websocket_fuzz::run(data, size)) {
        std::fprintf(stderr, "websocket fuzz: %s\n", failed);
        std::abort();
    }
    return 0;
}
