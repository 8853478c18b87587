#pragma once

#include "core/aes70/oca/control_classes/oca_root.h"

// A level of the AES70 class tree that adds no operation the system uses.
class OcaManager : public OcaRoot {
public:
    using OcaRoot::OcaRoot;
};
