/*
 * Keeps the titles last stored, starting from an empty list.
 */
#pragma once

#include "feature/dashboard/domain/chain_repository.h"

#include <QStringList>

// The Dashboard's column order kept in memory.
class MemoryChainOrder : public ChainRepository {
public:
    // Returns a temporary copy, so the co_return cannot move stored away.
    QCoro::Task<QStringList> getChainOrderData() override { co_return QStringList(stored); }
    QCoro::Task<void> setChainOrderData(QStringList titles) override
    {
        stored = titles;
        co_return;
    }
    QStringList stored;
};
