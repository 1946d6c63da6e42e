/*
 * Compares the outs a caller asks for with those recorded, flag by flag, and names the fields
 * lacking.
 */
#include "recording/replay_needs.h"

#include "recording/keldax_recording.h"

namespace keldax::recording {

std::vector<std::string_view> LackedOuts(const QueryOuts &recorded, const QueryOuts &asked)
{
    std::vector<std::string_view> lacked;
    // A name asked for without its size is not reported; both asked and neither recorded gives
    // NameSizeField, then NameField.
    for (const auto &[missing, field] : {std::pair{asked.deviceId && !recorded.deviceId, DeviceIdField},
                                         std::pair{asked.base && !recorded.base, BaseField},
                                         std::pair{asked.nameSize && !recorded.nameSize, NameSizeField},
                                         std::pair{asked.name && asked.nameSize && !recorded.name, NameField}})
        if (missing)
            lacked.push_back(field);
    return lacked;
}

}  // namespace keldax::recording
