/* The card driver library, as this program calls it.
 *
 * Every card is addressed by its card number: its zero-based place in the
 * driver's enumeration. "Rel" functions take an offset from the card's base
 * I/O address. All values are 32-bit integers; only QueryCardInfo's out
 * values and name buffer, and COSWaitForIRQ's data buffer, are pointers.
 *
 * COSWaitForIRQ blocks until the card interrupts. It returns nonzero with
 * groups x 3 bytes of change-of-state data in the buffer, or 0 when the wait
 * ended otherwise; errno of the calling thread then says why:
 *   995  the wait was aborted by AbortRequest
 *   1    another wait is already pending on this card
 *   else a driver error
 *
 * Any shared library that exports these twelve functions can stand in for
 * ours (LD_LIBRARY_PATH or LD_PRELOAD).
 */
#ifndef KELDAX_H
#define KELDAX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KELDAX_ERROR_ABORTED 995
#define KELDAX_ERROR_WAIT_PENDING 1

int32_t GetNumCards(void);
/* nameSize: in, the buffer's capacity; out, the name's length including its NUL. */
int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base,
                      int32_t *nameSize, char *name);

/* Absolute ports. Port 0x61 reads 0xAA55 when the legacy kernel driver is absent. */
int32_t InPortB(int32_t port);
int32_t OutPortB(int32_t port, int32_t value);

int32_t RelInPortB(int32_t card, int32_t offset);
int32_t RelInPort(int32_t card, int32_t offset);
int32_t RelInPortL(int32_t card, int32_t offset);
int32_t RelOutPortB(int32_t card, int32_t offset, int32_t value);
int32_t RelOutPort(int32_t card, int32_t offset, int32_t value);
int32_t RelOutPortL(int32_t card, int32_t offset, int32_t value);

int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data);
/* Nonzero when a pending wait on the card was ended, 0 when none was pending. */
int32_t AbortRequest(int32_t card);

#ifdef __cplusplus
}
#endif

#endif
