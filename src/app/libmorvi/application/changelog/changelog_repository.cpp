/*
 * Loads the whole changelog file as UTF-8 text; a failure becomes a message in the result, not an
 * empty optional.
 */
#include "libmorvi/application/changelog/changelog_repository.h"

#include "presentation_2/theme.h"

#include <QFile>
#include <QStringDecoder>

QString ChangelogRepository::defaultAssetPath()
{
    return theme::asset::changelog;
}

QCoro::Task<std::optional<QString>> ChangelogRepository::readChangelog() const
{
    QFile file(m_assetPath);
    if (!file.open(QIODevice::ReadOnly))
        co_return theme::text::changelogError;
    const QByteArray bytes = file.readAll();
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work on conversion to QString, so this must come before hasError() is
    // asked.
    QString text = decode(bytes);
    if (decode.hasError() || file.error() != QFileDevice::NoError)
        co_return theme::text::changelogError;
    co_return text;
}
