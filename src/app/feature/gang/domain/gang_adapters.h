#pragma once

#include "feature/gang/domain/gang_data.h"
#include "feature/gang/domain/gang_data_list.h"
#include "feature/gang/domain/gang_type.h"
#include "feature/gang/domain/ganged_module.h"

#include "box/type_registry.h"

#include <cstddef>

// Store adapters of the gang records. Records are written as a field count,
// then field number and typed value per field; reading fails with BoxError on
// a short record ("Not enough bytes available."), a missing field or a field
// of the wrong kind, and skips field numbers it does not know.

// GangType (type id 2): one byte, the position. Unknown bytes read as absolute.
class GangTypeAdapter final : public morvi::box::TypeAdapterOf<GangType> {
public:
    static constexpr int kTypeId = 2;
    int typeId() const override { return kTypeId; }
    void write(morvi::box::BinaryWriter &writer, const GangType &type) const override;
    GangType read(morvi::box::BinaryReader &reader) const override;
    size_t hashCode() const { return size_t(typeId()); }
    friend bool operator==(const GangTypeAdapter &, const GangTypeAdapter &) { return true; }
};

// GangData (type id 15): 0 members (list of GangedModule), 1 guid (GUID),
// 2 gangColorId (int), 3 type (GangType).
class GangDataAdapter final : public morvi::box::TypeAdapterOf<GangData> {
public:
    static constexpr int kTypeId = 15;
    int typeId() const override { return kTypeId; }
    void write(morvi::box::BinaryWriter &writer, const GangData &data) const override;
    GangData read(morvi::box::BinaryReader &reader) const override;
    size_t hashCode() const { return size_t(typeId()); }
    friend bool operator==(const GangDataAdapter &, const GangDataAdapter &) { return true; }
};

// GangedModule (type id 16): 0 hostDeviceUrl (text), 1 slotNumber (int).
class GangedModuleAdapter final : public morvi::box::TypeAdapterOf<GangedModule> {
public:
    static constexpr int kTypeId = 16;
    int typeId() const override { return kTypeId; }
    void write(morvi::box::BinaryWriter &writer, const GangedModule &module) const override;
    GangedModule read(morvi::box::BinaryReader &reader) const override;
    size_t hashCode() const { return size_t(typeId()); }
    friend bool operator==(const GangedModuleAdapter &, const GangedModuleAdapter &) { return true; }
};

// GangDataList (type id 18): 0 gangDatas (list of GangData), 1 timestamp.
class GangDataListAdapter final : public morvi::box::TypeAdapterOf<GangDataList> {
public:
    static constexpr int kTypeId = 18;
    int typeId() const override { return kTypeId; }
    void write(morvi::box::BinaryWriter &writer, const GangDataList &list) const override;
    GangDataList read(morvi::box::BinaryReader &reader) const override;
    size_t hashCode() const { return size_t(typeId()); }
    friend bool operator==(const GangDataListAdapter &, const GangDataListAdapter &) { return true; }
};
