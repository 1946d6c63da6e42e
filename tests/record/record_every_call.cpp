// Calls each of the twelve driver functions in every shape its recording
// line takes: with and without outs, a wait that returns data and one that
// fails. Run under the recorder; exits 1 if the simulator did not answer
// as the shapes need.
#include "driver/keldax.h"
#include "sim/keldax_sim.h"

#include <cstdint>

int main()
{
    KSimSetBank("cos1,plain");
    bool answered = GetNumCards() == 2;

    std::int32_t deviceId = 0, base = 0, nameSize = 256;
    char name[256];
    for (std::int32_t card = 0; card < 2; ++card) {
        nameSize = 256;
        answered &= QueryCardInfo(card, &deviceId, &base, &nameSize, name) != 0;
    }
    QueryCardInfo(0, &deviceId, &base, &nameSize, nullptr);
    QueryCardInfo(0, nullptr, nullptr, nullptr, nullptr);

    InPortB(0x61);
    OutPortB(0x30B, 0);
    RelOutPortB(1, 0, 1);
    RelOutPort(1, 0, 2);
    RelOutPortL(1, 0, 3);
    RelInPortB(1, 0);
    RelInPort(1, 0);
    RelInPortL(1, 0);

    std::uint8_t data[3] = {};
    KSimSetAutoIRQ(0, KSIM_STORM);
    answered &= COSWaitForIRQ(0, 1, data) != 0;
    KSimSetAutoIRQ(0, 0);
    answered &= COSWaitForIRQ(99, 1, data) == 0;  // no such card
    AbortRequest(0);
    return answered ? 0 : 1;
}
