#pragma once

#include "state/bloc_base.h"

#include <QStringList>

// Logs every event, change and transition of every state holder at debug
// level, and their errors at error level.
class ClientBlocObserver : public morvi::BlocObserver {
public:
    explicit ClientBlocObserver(QStringList excludedEventTypes = {});

    void onEvent(const morvi::BlocBase &bloc, const morvi::EventInfo &event) override;
    void onChange(const morvi::BlocBase &bloc, const morvi::ChangeInfo &change) override;
    void onTransition(const morvi::BlocBase &bloc, const morvi::TransitionInfo &transition) override;
    void onError(const morvi::BlocBase &bloc, const std::string &error) override;

private:
    QStringList m_excluded;
};
