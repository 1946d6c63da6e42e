// What a replay needs from a recorded call that the recording may lack: the
// outs the recorded program did not ask for (its pointer was null) are not
// on the line, so a replayed program that asks for one diverges there. The
// replay follows these rules; keldax-recording lists in advance where a
// file breaks them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace keldax::recording {

// QueryCardInfo's outs: those a line holds, or those a caller asks for.
struct QueryOuts {
    bool deviceId = false;
    bool base = false;
    bool nameSize = false;
    bool name = false;
};

// The fields of the outs `asked` that `recorded` lacks, in their order on
// the line. A name is asked for only with its size, which carries the
// buffer's capacity.
std::vector<std::string_view> LackedOuts(const QueryOuts &recorded, const QueryOuts &asked);

// Whether a recorded COSWaitForIRQ lacks the data a caller asks for: an
// interrupt (a nonzero result) recorded without its "data", for a caller
// that passes a buffer.
constexpr bool LacksData(std::int32_t result, bool recordedData, bool askedData)
{
    return result != 0 && askedData && !recordedData;
}

}  // namespace keldax::recording
