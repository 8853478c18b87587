#pragma once

#include "core/aes70/oca/control_classes/oca_worker.h"

// Levels of the AES70 class tree that add no operation the system uses.
class OcaSensor : public OcaWorker {
public:
    using OcaWorker::OcaWorker;
};

class OcaBasicSensor : public OcaSensor {
public:
    using OcaSensor::OcaSensor;
};
