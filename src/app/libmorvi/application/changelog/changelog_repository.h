#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Reads the changelog text asset.
class ChangelogRepository {
public:
    static QString defaultAssetPath();
    explicit ChangelogRepository(QString assetPath = defaultAssetPath()) : m_assetPath(std::move(assetPath)) {}

    // The text, or "Error loading changelog." when the asset cannot be read.
    QCoro::Task<std::optional<QString>> readChangelog() const;

private:
    QString m_assetPath;
};
