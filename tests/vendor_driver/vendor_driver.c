/* A stand-in for a vendor's driver library for real cards: one plain card,
 * "VENDOR-REAL" at 280, whose registers keep what is written. It exports the
 * twelve functions and nothing of our simulator's, as a vendor's would. Built
 * without AbortRequest (VENDOR_DRIVER_WITHOUT_ABORT) it is a broken one. */
#include "driver/keldax.h"

#include <errno.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum { Base = 0x280, DeviceId = 0x0A10, Ports = 64 };
static const char Name[] = "VENDOR-REAL";
static unsigned char registers[Ports];

static int Known(int32_t card, int32_t offset, int32_t bytes)
{
    return card == 0 && offset >= 0 && offset + bytes <= Ports;
}

static int32_t Read(int32_t card, int32_t offset, int32_t bytes)
{
    uint32_t value = 0;
    if (Known(card, offset, bytes))
        for (int32_t i = bytes - 1; i >= 0; --i)
            value = value << 8 | registers[offset + i];
    return (int32_t)value;
}

static int32_t Write(int32_t card, int32_t offset, int32_t bytes, int32_t value)
{
    if (!Known(card, offset, bytes))
        return 0;
    for (int32_t i = 0; i < bytes; ++i)
        registers[offset + i] = (unsigned char)((uint32_t)value >> (8 * i));
    return 1;
}

EXPORT int32_t GetNumCards(void) { return 1; }

EXPORT int32_t QueryCardInfo(int32_t card, int32_t *deviceId, int32_t *base, int32_t *nameSize, char *name)
{
    if (card != 0)
        return 0;
    *deviceId = DeviceId;
    *base = Base;
    if (*nameSize >= (int32_t)sizeof Name)
        memcpy(name, Name, sizeof Name);
    *nameSize = (int32_t)sizeof Name;
    return 1;
}

EXPORT int32_t InPortB(int32_t port) { return port >= Base && port < Base + Ports ? registers[port - Base] : 0; }
EXPORT int32_t OutPortB(int32_t port, int32_t value) { return Write(0, port - Base, 1, value); }
EXPORT int32_t RelInPortB(int32_t card, int32_t offset) { return Read(card, offset, 1); }
EXPORT int32_t RelInPort(int32_t card, int32_t offset) { return Read(card, offset, 2); }
EXPORT int32_t RelInPortL(int32_t card, int32_t offset) { return Read(card, offset, 4); }
EXPORT int32_t RelOutPortB(int32_t card, int32_t offset, int32_t value) { return Write(card, offset, 1, value); }
EXPORT int32_t RelOutPort(int32_t card, int32_t offset, int32_t value) { return Write(card, offset, 2, value); }
EXPORT int32_t RelOutPortL(int32_t card, int32_t offset, int32_t value) { return Write(card, offset, 4, value); }

/* A plain card: no interrupts to wait for. */
EXPORT int32_t COSWaitForIRQ(int32_t card, int32_t groups, uint8_t *data)
{
    (void)card, (void)groups, (void)data;
    errno = ENOSYS;
    return 0;
}

#ifndef VENDOR_DRIVER_WITHOUT_ABORT
EXPORT int32_t AbortRequest(int32_t card)
{
    (void)card;
    return 0;
}
#endif
