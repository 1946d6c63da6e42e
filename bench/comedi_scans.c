/* Scans of a comedi device's read command through comedilib alone: the
 * reference keldaxctl wait is measured against on the simulated comedi card
 * in the virtual machine (scripts/vm-check.sh --bench), and the source of
 * its input changes.
 *
 *   comedi_scans count DEVICE SCANS SECONDS
 *       starts on the device's read subdevice the command the comedi library
 *       starts (every channel, scans begun by TRIG_EXT, no stop) and reads
 *       until SCANS came or SECONDS passed; prints how many came, whether
 *       the buffer overran, and the time from the first to the last. Says
 *       "armed" on standard error once the command runs.
 *   comedi_scans toggle CHANGES RATE INPUTS_FILE
 *       writes 1 and 0 in turn to the simulated card's debugfs inputs,
 *       CHANGES times, RATE times a second (0: as fast as it can); prints
 *       the time it took.
 */
#define _GNU_SOURCE
#include <comedilib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int Count(const char *path, long scans, double seconds)
{
    comedi_t *it = comedi_open(path);
    if (!it) {
        comedi_perror(path);
        return 1;
    }
    const int sub = comedi_get_read_subdevice(it);
    const int flags = comedi_get_subdevice_flags(it, (unsigned)sub);
    if (sub < 0 || flags < 0) {
        fprintf(stderr, "comedi_scans: %s has no read subdevice\n", path);
        return 1;
    }
    unsigned channels = (unsigned)comedi_get_n_channels(it, (unsigned)sub);
    if (channels > 32)
        channels = 32;
    unsigned chanlist[32];
    for (unsigned i = 0; i < channels; ++i)
        chanlist[i] = CR_PACK(i, 0, AREF_GROUND);
    comedi_cmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.subdev = (unsigned)sub;
    cmd.start_src = TRIG_NOW;
    cmd.scan_begin_src = TRIG_EXT | TRIG_OTHER;
    cmd.convert_src = TRIG_NOW | TRIG_FOLLOW;
    cmd.scan_end_src = TRIG_COUNT;
    cmd.scan_end_arg = channels;
    cmd.stop_src = TRIG_NONE | TRIG_COUNT;
    cmd.chanlist = chanlist;
    cmd.chanlist_len = channels;
    int tested = -1;
    for (int pass = 0; pass < 4 && tested != 0; ++pass)
        tested = comedi_command_test(it, &cmd);
    if (tested != 0 || comedi_command(it, &cmd) < 0) {
        comedi_perror("comedi_command");
        return 1;
    }
    const size_t scanBytes = channels * ((flags & SDF_LSAMPL) ? sizeof(lsampl_t) : sizeof(sampl_t));
    fprintf(stderr, "armed\n");
    const int fd = comedi_fileno(it);
    const double end = Now() + seconds;
    double first = 0, last = 0;
    long got = 0;
    size_t bytes = 0;
    int overran = 0;
    char buffer[65536];
    while (got < scans && Now() < end) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            overran = errno == EPIPE;
            break;
        }
        const double now = Now();
        bytes += (size_t)n;
        const long whole = (long)(bytes / scanBytes);
        bytes %= scanBytes;
        if (whole > 0) {
            if (got == 0)
                first = now;
            got += whole;
            last = now;
        }
    }
    printf("got %ld overran %d seconds %.6f\n", got, overran, last - first);
    comedi_close(it);
    return 0;
}

static int Toggle(long changes, double rate, const char *inputs)
{
    const int fd = open(inputs, O_WRONLY);
    if (fd < 0) {
        fprintf(stderr, "comedi_scans: %s: %s\n", inputs, strerror(errno));
        return 1;
    }
    const double start = Now();
    for (long i = 0; i < changes; ++i) {
        if (rate > 0)
            while (Now() < start + (double)i / rate)
                usleep(50);
        const char *level = i % 2 ? "0" : "1";
        if (pwrite(fd, level, 1, 0) != 1) {
            fprintf(stderr, "comedi_scans: %s: %s\n", inputs, strerror(errno));
            return 1;
        }
    }
    printf("toggled %ld seconds %.6f\n", changes, Now() - start);
    close(fd);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 5 && strcmp(argv[1], "count") == 0)
        return Count(argv[2], atol(argv[3]), atof(argv[4]));
    if (argc == 5 && strcmp(argv[1], "toggle") == 0)
        return Toggle(atol(argv[2]), atof(argv[3]), argv[4]);
    fprintf(stderr, "usage: comedi_scans count DEVICE SCANS SECONDS | toggle CHANGES RATE INPUTS_FILE\n");
    return 2;
}
