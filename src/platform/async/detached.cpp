#include "async/detached.h"

namespace morvi {
namespace {
int &running()
{
    static int n = 0;
    return n;
}

QCoro::Task<> runDetached(QCoro::Task<> task, std::string what)
{
    ++running();
    try {
        co_await task;
    } catch (const OwnerClosed &) {
    } catch (const std::exception &e) {
        reportError(what.c_str(), e.what());
    } catch (...) {
        reportError(what.c_str(), "unknown exception");
    }
    --running();
}
}  // namespace

void spawn(QCoro::Task<> task, std::string what)
{
    // Dropping the wrapper's Task does not stop it: QCoro frees the frame when
    // the coroutine finishes.
    runDetached(std::move(task), std::move(what));
}

int runningSpawned()
{
    return running();
}

}  // namespace morvi
