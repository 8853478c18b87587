#pragma once

#include <QCoroTask>
#include <QStringList>

// The store of the dashboard's title order. Neither operation fails: errors
// are logged and the reader then gives an empty list.
class ChainRepository {
public:
    virtual ~ChainRepository() = default;
    virtual QCoro::Task<QStringList> getChainOrderData() = 0;
    virtual QCoro::Task<void> setChainOrderData(QStringList titles) = 0;
};
