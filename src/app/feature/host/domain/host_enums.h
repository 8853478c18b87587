#pragma once

#include <QString>

// What produced a HostCreatorData.
enum class HostCreatorDataInvoker { moduleDrag = 0, others = 1 };

// The choices of the editor's clear menu, in index order.
enum class CreatorClearType { system = 0, systemLabel = 1, host = 2, hostLabel = 3, path = 4 };

QString name(HostCreatorDataInvoker v);
QString name(CreatorClearType v);
// "HostCreatorDataInvoker.others"
QString toString(HostCreatorDataInvoker v);
QString toString(CreatorClearType v);
