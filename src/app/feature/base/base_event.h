/*
 * Defines the events that the shell's state holder accepts, each a small class carrying the new
 * value or, where the type says it all, nothing. The holder registers a handler per concrete type
 * and copies the payload into its next state. toString() is not part of the base class, so calling
 * it needs the concrete type.
 */
#pragma once

#include "core/enums/app_enums.h"

#include <QString>

class BaseEvent {
public:
    // Lets an event be destroyed through a BaseEvent pointer.
    virtual ~BaseEvent() = default;
};

// The root sends it once per new state holder, with "".
class BaseLogFileNameAcquired : public BaseEvent {
public:
    explicit BaseLogFileNameAcquired(QString logFileName) : logFileName(std::move(logFileName)) {}
    QString logFileName;
    QString toString() const { return QStringLiteral("BaseLogFileNameAcquired(") + logFileName + QLatin1Char(')'); }
};

// Export the log into this folder.
class BaseLogFileProduced : public BaseEvent {
public:
    explicit BaseLogFileProduced(QString folderPath) : folderPath(std::move(folderPath)) {}
    QString folderPath;
    QString toString() const { return QStringLiteral("BaseLogFileProduced(") + folderPath + QLatin1Char(')'); }
};

// Selects the tab stored as currentClientTab.
class BaseClientTabChanged : public BaseEvent {
public:
    explicit BaseClientTabChanged(ClientTab tab) : tab(tab) {}
    ClientTab tab;
    // The leading :: is needed because the member toString() hides the free function of that name.
    QString toString() const { return QStringLiteral("BaseClientTabChanged(") + ::toString(tab) + QLatin1Char(')'); }
};

// The network watch posts it with true; the handler stores whichever value it carries.
class BaseNetworkHasChanged : public BaseEvent {
public:
    explicit BaseNetworkHasChanged(bool hasChanged) : hasChanged(hasChanged) {}
    bool hasChanged;
    QString toString() const
    {
        return QStringLiteral("BaseNetworkHasChanged(") + (hasChanged ? QStringLiteral("true") : QStringLiteral("false")) +
            QLatin1Char(')');
    }
};

// Flips isSearchIconPressed, so two in a row restore the earlier value.
class BaseSearchIconPressed : public BaseEvent {
public:
    QString toString() const { return QStringLiteral("BaseSearchIconPressed()"); }
};

// Sets the gang dialog flag; sending it again changes nothing.
class BaseModuleGangDialogShowed : public BaseEvent {
public:
    QString toString() const { return QStringLiteral("BaseModuleGangDialogShowed()"); }
};

// Clears the flag that BaseModuleGangDialogShowed sets.
class BaseModuleGangDialogUnShowed : public BaseEvent {
public:
    QString toString() const { return QStringLiteral("BaseModuleGangDialogUnShowed()"); }
};

// Clears isPresetsDialogShown.
class BasePresetsDialogUnshowed : public BaseEvent {
public:
    QString toString() const { return QStringLiteral("BasePresetsDialogUnshowed()"); }
};
