#pragma once

#include "feature/dashboard/domain/chain_repository.h"

// The dashboard's title order in the key-value store: box "chainOrderBox",
// key "chainOrderValues", a list of texts.
class ChainRepositoryHive : public ChainRepository {
public:
    static inline const QString boxName = QStringLiteral("chainOrderBox");
    static inline const QString key = QStringLiteral("chainOrderValues");

    QCoro::Task<QStringList> getChainOrderData() override;
    QCoro::Task<void> setChainOrderData(QStringList titles) override;
};
