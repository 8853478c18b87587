/*
 * Proxy for the device manager's identity reads. Object number and send function are set through
 * the inherited constructors, and each method returns a task whose response holds the decoded
 * value.
 */
#pragma once

#include "core/aes70/oca/control_classes/oca_manager.h"
#include "core/aes70/oca/data_types/oca_model_description.h"
#include "core/aes70/oca/data_types/oca_model_guid.h"

class OcaDeviceManager : public OcaManager {
public:
    using OcaManager::OcaManager;

    QCoro::Task<CustomResponse<OcaModelGuid>> getModelGuid() const;  // 3.2
    QCoro::Task<CustomResponse<QString>> getSerialNumber() const;  // 3.3
    QCoro::Task<CustomResponse<OcaModelDescription>> getModelDescription() const;  // 3.6
    QCoro::Task<CustomResponse<QString>> getDeviceRole() const;  // 3.7
};
