/*
 * Reads and writes the title order as one value in a Hive box. Reading accepts a list of texts as
 * it is and turns the elements of other list kinds into text one by one. Errors of either
 * direction end here in the log: a failed read gives an empty order, a failed write leaves the
 * caller without an exception.
 */
#include "feature/dashboard/application/chain_repository_hive.h"

#include "core/log/log.h"
#include "core/services/hive/hive_service.h"

#include <stdexcept>

namespace {

// The text form of one stored element.
QString textOf(const morvi::box::Value &v)
{
    using Kind = morvi::box::Value::Kind;
    switch (v.kind()) {
    case Kind::Text: return v.toText();
    case Kind::Int: return QString::number(v.toInt());
    case Kind::Double: return QString::number(v.toDouble());
    case Kind::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Null: return QStringLiteral("null");
    default: return {};  // no label has the form of a nested value
    }
}

QStringList readOrder()
{
    using Kind = morvi::box::Value::Kind;
    auto box = HiveService::instance().openBox(ChainRepositoryHive::boxName);
    // A missing key is the normal first-run case and gives an empty order without a log entry; a
    // value that is not a list throws below.
    if (!box->containsKey(ChainRepositoryHive::key))
        return {};
    const auto value = box->get(ChainRepositoryHive::key);
    QStringList out;
    switch (value.kind()) {
    case Kind::TextList: return value.toTextList();
    case Kind::List:
        for (const auto &e : value.toList())
            out << textOf(e);
        return out;
    case Kind::IntList:
        for (auto n : value.toIntList())
            out << QString::number(n);
        return out;
    case Kind::DoubleList:
        // QString::number keeps six significant digits by default: 2.0 becomes "2", while
        // 1234567.0 becomes "1.23457e+06".
        for (auto n : value.toDoubleList())
            out << QString::number(n);
        return out;
    case Kind::BoolList:
        for (bool b : value.toBoolList())
            out << (b ? QStringLiteral("true") : QStringLiteral("false"));
        return out;
    default: throw std::runtime_error("Chain order list is not of expected type.");
    }
}

}  // namespace

QCoro::Task<QStringList> ChainRepositoryHive::getChainOrderData()
{
    try {
        co_return readOrder();
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ChainRepositoryHive.getChainOrderData: ") + QString::fromUtf8(e.what()));
    }
    // Reached only after a caught exception, because co_return inside the try has already ended
    // the successful case.
    co_return QStringList{};
}

QCoro::Task<void> ChainRepositoryHive::setChainOrderData(QStringList titles)
{
    try {
        HiveService::instance().openBox(boxName)->put(key, morvi::box::Value(titles));
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("ChainRepositoryHive.setChainOrderData: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}
