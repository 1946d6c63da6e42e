/* A driver library for tests that answers exactly what the test tells it,
 * nonsense included. It exports the twelve functions of driver/keldax.h,
 * the listener every driver library has (KeldaxListen), the kernel time of
 * an interrupt (KeldaxIRQTime, driver/irq_time.h), and this control API; a test links it in place of the simulator.
 *
 * Until told otherwise it reports no cards, every port and register reads 0,
 * QueryCardInfo fails without touching its out values, and a wait blocks
 * until AbortRequest ends it with KELDAX_ERROR_ABORTED.
 *
 * All functions are safe to call from any thread.
 */
#ifndef KELDAX_SCRIPTED_DRIVER_H
#define KELDAX_SCRIPTED_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Back to the state above. Ends every pending wait as an abort would. */
void KScriptReset(void);

/* What GetNumCards answers: any value, negative or huge too. */
void KScriptSetCardCount(int32_t count);

/* What QueryCardInfo answers for one card number: its result, the device
 * identifier and base it writes, the name size it reports (any value), and
 * the name bytes it copies into the caller's buffer (at most the capacity
 * the caller passed in; no NUL is added). */
void KScriptSetCardInfo(int32_t card, int32_t result, int32_t deviceId, int32_t base,
                        int32_t nameSize, const char *name, int32_t nameLength);

/* What InPortB answers for any port, and what every Rel read answers. */
void KScriptSetPortAnswer(int32_t value);
void KScriptSetRegisterAnswer(int32_t value);

/* Queues the outcome of a card's next wait. The wait returns `result` at
 * once; a nonzero result fills the caller's groups x 3 bytes from `data`
 * (repeated as needed, zeros when length is 0), a zero result sets errno to
 * `errorCode`. When a card's queue is empty its waits block until aborted. */
void KScriptQueueWait(int32_t card, int32_t result, int32_t errorCode, const uint8_t *data,
                      int32_t length);

/* Queues an interrupt as the kernel of a GPIO chip stamps one: the wait
 * returns 1 with `data` as KScriptQueueWait fills it, and KeldaxIRQTime then
 * answers `at` on the waiting thread (0 for every other wait). */
void KScriptQueueIRQAt(int32_t card, const uint8_t *data, int32_t length, uint64_t at);

/* While `on` is nonzero, the card's waits stop at their entry, before they
 * count as pending, so AbortRequest finds nothing to end; 0 lets the held
 * ones go on as any wait does. */
void KScriptHoldWaits(int32_t card, int32_t on);

/* Waits now held at their entry on the card. */
int32_t KScriptHeldWaits(int32_t card);

/* Waits now blocked, on one card or (card = -1) on all. */
int32_t KScriptPendingWaits(int32_t card);

/* Says the line to the program as every driver library says one
 * (driver/library_lines.h): on standard error and to its listener. */
void KScriptSay(const char *line);

/* Calls made by name since the last reset, e.g. "AbortRequest". */
int32_t KScriptCallCount(const char *function);

/* Calls since the last reset that named a card number outside
 * 0 .. count - 1 of the current count, or passed a wait a negative or
 * oversized group count or a null buffer. A sound program makes none. */
int32_t KScriptStrayCalls(void);

#ifdef __cplusplus
}
#endif

#endif
