/*
 * Builds and reads the slot label of a gang membership. The id "1a2b3c4d" with colour 3 and type
 * relative gives "1a2b3c4d31", and parse splits that text back into the same three values.
 */
#include "feature/gang/domain/gang_label.h"

#include <QCryptographicHash>

namespace {
// Accepts only ASCII 0 to 9, where QChar::isDigit would also take digits of other scripts; -1
// means no digit.
int digit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : -1;
}
}  // namespace

QString GangLabel::id8(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(8));
}

GangLabel GangLabel::parse(const QString &label)
{
    // The length test must come first, as the code below indexes characters 8 and 9.
    if (!isGangLabel(label))
        throw GangLabelError("not a gang label: \"" + label.toStdString() + "\"");
    const int color = digit(label[8]);
    const int typeIndex = digit(label[9]);
    if (color < 0)
        throw GangLabelError("gang label colour is not a digit: \"" + label.toStdString() + "\"");
    // A non-digit and a digit above 2 both end as nullopt and share one error.
    const auto type = typeIndex < 0 ? std::nullopt : gangTypeFromIndex(typeIndex);
    if (!type)
        throw GangLabelError("gang label type is not 0, 1 or 2: \"" + label.toStdString() + "\"");
    return GangLabel{label.left(8), color, *type};
}

bool GangLabel::belongsTo(const QString &label, const GUID &guid)
{
    return isGangLabel(label) && label.left(8) == idFor(guid);
}

QString GangLabel::toLabel() const
{
    if (id.size() != 8)
        throw GangLabelError("gang id must be 8 characters: \"" + id.toStdString() + "\"");
    // Also keeps the colour to one digit; 10 would make the label 11 characters long.
    if (gangColorId < 1 || gangColorId > 8)
        throw GangLabelError("gang colour id must be 1 to 8, not " + std::to_string(gangColorId));
    return id + QString::number(gangColorId) + QString::number(gangTypeIndex(type));
}
