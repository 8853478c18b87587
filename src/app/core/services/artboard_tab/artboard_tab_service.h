#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The faceplate tab last selected per module, kept across runs in the
// preference "savedArtboardTabs" as a JSON object from module key to index.
// One table for the process; empty until initialize() has run.
class ArtboardTabService {
public:
    static const QString preferenceKey;  // "savedArtboardTabs"

    // Loads the table; failures are logged and leave it empty.
    static QCoro::Task<> initialize();
    static std::optional<int> getIndex(const QString &key);
    // Sets the entry and starts writing the whole table (not awaited). Writes
    // finish in the order started. Never throws; failures are logged.
    static void setTabIndex(int index, const QString &key);

    // The table in insertion order.
    static std::vector<std::pair<QString, int>> savedArtboardTabs();
    // Waits for the writes started so far.
    static QCoro::Task<> flush();
};
