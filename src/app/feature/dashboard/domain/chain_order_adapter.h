#pragma once

#include "feature/dashboard/domain/chain_order.h"

#include "box/type_registry.h"

#include <cstddef>

// Store adapter of ChainOrder (type id 1): a record of two fields, 0 the
// text, 1 the list of integers.
class ChainOrderAdapter final : public morvi::box::TypeAdapterOf<ChainOrder> {
public:
    static constexpr int kTypeId = 1;

    int typeId() const override { return kTypeId; }
    void write(morvi::box::BinaryWriter &writer, const ChainOrder &order) const override;
    // Throws BoxError: "Not enough bytes available." for a record that ends
    // early, a type error for a missing or mistyped field.
    ChainOrder read(morvi::box::BinaryReader &reader) const override;

    size_t hashCode() const { return size_t(typeId()); }
    friend bool operator==(const ChainOrderAdapter &, const ChainOrderAdapter &) { return true; }
};
