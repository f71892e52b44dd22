/*
 * Defaults for a model that overrides nothing: no transition matrix, prior data or device;
 * resetting a batch sets both index markers to -1, so its frame range reads as empty.
 */
#include "recognizer/acoustic/i_models.h"

namespace DX_SR {

void IModels::Batch::reset_without_free_memory() {
    start_index = -1;
    end_index = -1;
    calc_start = -1;
    calc_end = -1;
}

IModels::ConfType IModels::getConfType() { return conf_type_; }

void IModels::set_conf_type(ConfType type) { conf_type_ = type; }

const float* const* IModels::getTransMat(int) { return nullptr; }

int32_t IModels::GetMagData(std::string& out) {
    out.clear();
    return 1;
}

int32_t IModels::UpdateMagData(const std::string&) { return 1; }

int32_t IModels::get_device_id() { return -1; }

}  // namespace DX_SR
