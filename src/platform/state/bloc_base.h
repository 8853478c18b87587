#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

namespace morvi {

class BlocBase;

struct EventInfo {
    std::type_index type = typeid(void);
    std::string typeName;
    std::string text;  // the event's text form
};

struct ChangeInfo {
    std::string stateTypeName;  // type of the new state
    std::function<std::string()> currentText;
    std::function<std::string()> nextText;
};

struct TransitionInfo {
    ChangeInfo change;
    EventInfo event;
};

// Sees every state holder of the process. Install one with setBlocObserver.
class BlocObserver {
public:
    virtual ~BlocObserver() = default;
    virtual void onCreate(const BlocBase &) {}
    virtual void onEvent(const BlocBase &, const EventInfo &) {}
    virtual void onChange(const BlocBase &, const ChangeInfo &) {}
    virtual void onTransition(const BlocBase &, const TransitionInfo &) {}
    virtual void onError(const BlocBase &, const std::string &) {}
    virtual void onClose(const BlocBase &) {}
};

void setBlocObserver(std::shared_ptr<BlocObserver> observer);
BlocObserver *blocObserver();

// Common, type-erased face of Bloc and Cubit for the observer.
class BlocBase {
public:
    virtual ~BlocBase() = default;
    // The concrete state holder's type and readable name.
    std::type_index type() const { return typeid(*this); }
    std::string typeName() const;
    bool isClosed() const { return m_closed; }

protected:
    void notifyCreate();
    void notifyEvent(const EventInfo &info);
    void notifyChange(const ChangeInfo &info);
    void notifyTransition(const TransitionInfo &info);
    void notifyError(const std::string &error);
    void notifyClose();
    bool m_closed = false;
    bool m_created = false;
};

}  // namespace morvi
