#pragma once

namespace morvi::box {
class TypeRegistry;
}

// Registers the record adapters of the application's key-value store, in
// their fixed order: ChainOrder (1), GUID (0), GangType (2), GangData (15),
// GangDataList (18), GangedModule (16), the older layer's GUID (6).
void registerStoreAdapters(morvi::box::TypeRegistry &registry);
