// Temporary: replaced by the simulator.
#include "driver/keldax.h"
#include "sim/keldax_sim.h"
// Lets programs link against the driver and control functions with no cards behind them: nothing
// is stored, arguments are ignored, and calls return at once. The macro gives the functions
// unmangled, visible names, the same ones the simulator exports, so linking both into one library
// would define them twice.
#define API extern "C" __attribute__((visibility("default")))
API int32_t GetNumCards(void) { return 0; }
// The output pointers are not written, so a caller must set its variables beforehand.
API int32_t QueryCardInfo(int32_t, int32_t *, int32_t *, int32_t *, char *) { return 0; }
API int32_t InPortB(int32_t) { return 0; }
API int32_t OutPortB(int32_t, int32_t) { return 0; }
API int32_t RelInPortB(int32_t, int32_t) { return 0; }
API int32_t RelInPort(int32_t, int32_t) { return 0; }
API int32_t RelInPortL(int32_t, int32_t) { return 0; }
API int32_t RelOutPortB(int32_t, int32_t, int32_t) { return 0; }
API int32_t RelOutPort(int32_t, int32_t, int32_t) { return 0; }
API int32_t RelOutPortL(int32_t, int32_t, int32_t) { return 0; }
API int32_t COSWaitForIRQ(int32_t, int32_t, uint8_t *) { return 0; }
API int32_t AbortRequest(int32_t) { return 0; }
// Reports success although GetNumCards still returns 0.
API int32_t KSimSetBank(const char *) { return 1; }
API void KSimSetQueryFault(int32_t, int32_t, int32_t) {}
API void KSimSetCardName(int32_t, const char *) {}
API void KSimInjectIRQ(int32_t, const uint8_t *, int32_t) {}
API void KSimFailNextWait(int32_t, int32_t) {}
API void KSimSetAutoIRQ(int32_t, int32_t) {}
API int64_t KSimIRQsDelivered(int32_t) { return 0; }
API int32_t KSimPendingWaits(int32_t) { return 0; }
API void KSimRecordCalls(int32_t) {}
API void KSimClearCalls(void) {}
API int32_t KSimCallCount(void) { return 0; }
API int32_t KSimGetCall(int32_t, KSimCall *) { return 0; }
