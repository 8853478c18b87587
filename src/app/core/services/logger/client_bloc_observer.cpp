/*
 * Passes bloc activity on to the log, errors through Log::e and the rest through Log::d. Two
 * separate filters keep the volume down: onEvent() drops the event types listed at construction,
 * while onChange() and onTransition() drop one bloc type altogether. Errors pass through no
 * filter.
 */
#include "core/services/logger/client_bloc_observer.h"

#include "core/log/log.h"

namespace {
// The faceplate state holder changes on every animation tick: too many to log.
bool isFaceplateHolder(const morvi::BlocBase &bloc)
{
    // Compared as text, so the compiler will not notice if the class is renamed; this string must
    // change with it.
    return bloc.typeName() == "ModuleRiveBloc";
}
}  // namespace

ClientBlocObserver::ClientBlocObserver(QStringList excludedEventTypes) : m_excluded(std::move(excludedEventTypes)) {}

void ClientBlocObserver::onEvent(const morvi::BlocBase &bloc, const morvi::EventInfo &event)
{
    // Matches the whole type name, case included.
    if (m_excluded.contains(QString::fromStdString(event.typeName)))
        return;
    Log::d(QStringLiteral("BlocObserver onEvent -- bloc: ") + QString::fromStdString(bloc.typeName()) + QStringLiteral(", event: ") +
           QString::fromStdString(event.text) + QLatin1Char('\n'));
}

void ClientBlocObserver::onChange(const morvi::BlocBase &bloc, const morvi::ChangeInfo &change)
{
    if (isFaceplateHolder(bloc))
        return;
    // Logs the new state's type and not its content, so the line stays short however large the
    // state is.
    Log::d(QStringLiteral("BlocObserver onChange -- bloc: ") + QString::fromStdString(bloc.typeName()) + QStringLiteral(", change: ") +
           QString::fromStdString(change.stateTypeName) + QLatin1Char('\n'));
}

void ClientBlocObserver::onTransition(const morvi::BlocBase &bloc, const morvi::TransitionInfo &transition)
{
    if (isFaceplateHolder(bloc))
        return;
    Log::d(QStringLiteral("BlocObserver onTransition -- bloc: ") + QString::fromStdString(bloc.typeName()) +
           QStringLiteral(", transition: ") + QString::fromStdString(transition.change.stateTypeName) + QLatin1Char('\n'));
}

void ClientBlocObserver::onError(const morvi::BlocBase &, const std::string &error)
{
    Log::e(QStringLiteral("BlocObserver Error: ") + QString::fromStdString(error));
}
