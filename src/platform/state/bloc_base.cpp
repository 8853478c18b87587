/*
 * Hands what state holders report to one process-wide observer. Each notify method wraps its
 * observer call in a lambda for callObserver, which does nothing when none is installed and turns
 * an exception into an error report.
 */
#include "state/bloc_base.h"

#include "async/dispatcher.h"
#include "state/type_name.h"

namespace morvi {
namespace {
std::shared_ptr<BlocObserver> &observer()
{
    static std::shared_ptr<BlocObserver> o;
    return o;
}

// The observer is outside code: a failure there must not break the holder.
template<typename F>
void callObserver(F &&f)
{
    // This copy keeps the observer alive through the call, even if the callback installs another
    // one with setBlocObserver.
    auto o = observer();
    if (!o)
        return;
    try {
        f(*o);
    } catch (const std::exception &e) {
        reportError("BlocObserver", e.what());
    } catch (...) {
        reportError("BlocObserver", "unknown exception");
    }
}
}  // namespace

void setBlocObserver(std::shared_ptr<BlocObserver> o)
{
    observer() = std::move(o);
}
BlocObserver *blocObserver()
{
    // Null when none is installed; the raw pointer does not keep the observer alive.
    return observer().get();
}

std::string BlocBase::typeName() const
{
    // typeid on the object gives its dynamic type, so a subclass reports its own name.
    return demangle(typeid(*this));
}

void BlocBase::notifyCreate()
{
    callObserver([&](BlocObserver &o) { o.onCreate(*this); });
}
void BlocBase::notifyEvent(const EventInfo &i)
{
    callObserver([&](BlocObserver &o) { o.onEvent(*this, i); });
}
void BlocBase::notifyChange(const ChangeInfo &i)
{
    callObserver([&](BlocObserver &o) { o.onChange(*this, i); });
}
void BlocBase::notifyTransition(const TransitionInfo &i)
{
    callObserver([&](BlocObserver &o) { o.onTransition(*this, i); });
}
void BlocBase::notifyError(const std::string &e)
{
    callObserver([&](BlocObserver &o) { o.onError(*this, e); });
}
void BlocBase::notifyClose()
{
    callObserver([&](BlocObserver &o) { o.onClose(*this); });
}

}  // namespace morvi
