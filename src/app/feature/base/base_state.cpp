/*
 * Writes the shell's state out as a line of text and as a JSON object. Small overloads turn each
 * kind of field into text, and two templates deal with the optional fields, where an absent value
 * becomes "null" or a JSON null. Both forms list the fields by hand, so a field added to the
 * struct has to be added in each of them, at its place in the declared order.
 */
#include "feature/base/base_state.h"

namespace {

QString text(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(int v)
{
    return QString::number(v);
}
QString text(const QString &v)
{
    return v;
}
// Unwraps the optional and hands the value to a plain overload: 3 gives "3", an absent value
// "null". Those overloads must stay above this template, since a call with an int finds only the
// ones declared before it.
template<typename T>
QString text(const std::optional<T> &v)
{
    return v ? text(*v) : QStringLiteral("null");
}

template<typename T>
Json json(const std::optional<T> &v)
{
    // Tested first because the value is dereferenced below.
    if (!v)
        return nullptr;
    // The branch has to be chosen at compile time: toStdString() does not exist for an int, so an
    // ordinary if would not compile for the index fields.
    if constexpr (std::is_same_v<T, QString>)
        return v->toStdString();
    else
        return *v;
}

}  // namespace

QString BaseState::toString() const
{
    // The enumerations use ::toString because the member function hides the free one. QString
    // fields go in as they are, without quotes or escaping, so the result is for reading and not
    // for parsing.
    const QList<std::pair<const char *, QString>> fields{
        {"isModuleDialogShowedFromCreatorGrid", text(isModuleDialogShowedFromCreatorGrid)},
        {"hasNetworkChanged", text(hasNetworkChanged)},
        {"appVersion", appVersion},
        {"preventClientClosing", text(preventClientClosing)},
        {"sortingCriteria", ::toString(sortingCriteria)},
        {"sortingOrder", ::toString(sortingOrder)},
        {"currentClientTab", ::toString(currentClientTab)},
        {"searchValue", text(searchValue)},
        {"moduleFullscreenWindowId", text(moduleFullscreenWindowId)},
        {"modulePathIndex", text(modulePathIndex)},
        {"moduleBlocIndex", text(moduleBlocIndex)},
        {"isSearchIconPressed", text(isSearchIconPressed)},
        {"logFilePath", logFilePath},
        {"isLogFileBeingProccessed", text(isLogFileBeingProccessed)},
        {"logFileName", logFileName},
        {"isModuleGangDialogShown", text(isModuleGangDialogShown)},
        {"isPresetsDialogShown", text(isPresetsDialogShown)},
        {"isPresetShownFromCreator", text(isPresetShownFromCreator)},
    };
    QStringList parts;
    // Gives parts such as "hasNetworkChanged: false" and "searchValue: null", which are then
    // joined by commas.
    for (const auto &[name, value] : fields)
        parts << QString::fromLatin1(name) + QStringLiteral(": ") + value;
    return QStringLiteral("BaseState(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

Json BaseState::toJson() const
{
    Json j = Json::object();
    j["isModuleDialogShowedFromCreatorGrid"] = isModuleDialogShowedFromCreatorGrid;
    j["hasNetworkChanged"] = hasNetworkChanged;
    j["appVersion"] = appVersion.toStdString();
    j["preventClientClosing"] = preventClientClosing;
    // Enumerations go through name() here, while the text form uses toString().
    j["sortingCriteria"] = name(sortingCriteria).toStdString();
    j["sortingOrder"] = name(sortingOrder).toStdString();
    j["currentClientTab"] = name(currentClientTab).toStdString();
    // The optional fields need the helper, which writes an absent value as null, so the key is
    // present either way.
    j["searchValue"] = json(searchValue);
    j["moduleFullscreenWindowId"] = moduleFullscreenWindowId;
    j["modulePathIndex"] = json(modulePathIndex);
    j["moduleBlocIndex"] = json(moduleBlocIndex);
    j["isSearchIconPressed"] = isSearchIconPressed;
    j["logFilePath"] = logFilePath.toStdString();
    j["isLogFileBeingProccessed"] = isLogFileBeingProccessed;
    j["logFileName"] = logFileName.toStdString();
    j["isModuleGangDialogShown"] = isModuleGangDialogShown;
    j["isPresetsDialogShown"] = isPresetsDialogShown;
    j["isPresetShownFromCreator"] = isPresetShownFromCreator;
    return j;
}
