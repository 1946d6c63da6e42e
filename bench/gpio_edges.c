/* Edges on a GPIO chip's lines, through the kernel's character device (uAPI
 * v2) alone: the reference keldaxctl wait is measured against in the virtual
 * machine (scripts/vm-check.sh --bench), and the source of the edges.
 *
 *   gpio_edges count CHIP LINES EDGES SECONDS
 *       requests lines 0..LINES-1 as inputs on both edges and reads events
 *       until EDGES came or SECONDS passed; prints how many came, how many
 *       the kernel's sequence numbers say were dropped, and the time from
 *       the first to the last. Says "armed" on standard error once the
 *       request is made.
 *   gpio_edges toggle EDGES RATE PULL_FILE...
 *       writes pull-up and pull-down in turn to gpio-sim lines' pull files
 *       (up to 8, one after the other each time), EDGES times, RATE times a
 *       second (0: as fast as it can); prints the time it took.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int Fail(const char *what, const char *name)
{
    fprintf(stderr, "gpio_edges: %s: %s: %s\n", what, name, strerror(errno));
    return 1;
}

static int Count(const char *chip, unsigned lines, long edges, double seconds)
{
    int fd = open(chip, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail("cannot open", chip);
    struct gpio_v2_line_request request;
    memset(&request, 0, sizeof request);
    for (unsigned i = 0; i < lines; ++i)
        request.offsets[i] = i;
    request.num_lines = lines;
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
    snprintf(request.consumer, sizeof request.consumer, "gpio_edges");
    if (ioctl(fd, GPIO_V2_GET_LINE_IOCTL, &request) < 0)
        return Fail("cannot request the lines of", chip);
    close(fd);
    fprintf(stderr, "armed\n");

    struct gpio_v2_line_event events[64];
    long came = 0, dropped = 0;
    uint32_t lastSeqno = 0;
    uint64_t first = 0, last = 0;
    const double end = Now() + seconds;
    while (came < edges) {
        const double left = end - Now();
        if (left <= 0)
            break;
        struct pollfd ready = {request.fd, POLLIN, 0};
        const int polled = poll(&ready, 1, (int)(left * 1000) + 1);
        if (polled < 0 && errno != EINTR)
            return Fail("cannot poll", chip);
        if (polled <= 0)
            continue;
        const ssize_t got = read(request.fd, events, sizeof events);
        if (got < 0)
            return Fail("cannot read the events of", chip);
        for (size_t i = 0; i < (size_t)got / sizeof events[0]; ++i) {
            if (lastSeqno != 0 && (int32_t)(events[i].seqno - lastSeqno) > 1)
                dropped += (long)(events[i].seqno - lastSeqno - 1);
            lastSeqno = events[i].seqno;
            if (came++ == 0)
                first = events[i].timestamp_ns;
            last = events[i].timestamp_ns;
        }
    }
    printf("edges %ld dropped %ld seconds %.6f\n", came, dropped, (double)(last - first) / 1e9);
    return came == edges ? 0 : 3;
}

static int Toggle(long edges, double rate, char **pullFiles, int files)
{
    int fds[8];
    for (int f = 0; f < files; ++f)
        if ((fds[f] = open(pullFiles[f], O_WRONLY | O_CLOEXEC)) < 0)
            return Fail("cannot open", pullFiles[f]);
    const double start = Now();
    for (long i = 0; i < edges; ++i) {
        if (rate > 0) {
            // On a schedule from the start, so that a late edge does not
            // push every later one back.
            const double due = start + (double)i / rate, early = due - Now();
            if (early > 0) {
                const struct timespec pause = {(time_t)early, (long)((early - (double)(time_t)early) * 1e9)};
                nanosleep(&pause, NULL);
            }
        }
        const char *pull = i % 2 == 0 ? "pull-up" : "pull-down";
        for (int f = 0; f < files; ++f)
            if (pwrite(fds[f], pull, strlen(pull), 0) < 0)
                return Fail("cannot write", pullFiles[f]);
    }
    printf("toggled %ld seconds %.6f\n", edges, Now() - start);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 6 && strcmp(argv[1], "count") == 0 && atoi(argv[3]) > 0 && atoi(argv[3]) <= GPIO_V2_LINES_MAX)
        return Count(argv[2], (unsigned)atoi(argv[3]), atol(argv[4]), atof(argv[5]));
    if (argc >= 5 && argc <= 12 && strcmp(argv[1], "toggle") == 0)
        return Toggle(atol(argv[2]), atof(argv[3]), argv + 4, argc - 4);
    fprintf(stderr, "usage: gpio_edges count CHIP LINES EDGES SECONDS | toggle EDGES RATE PULL_FILE...\n");
    return 2;
}
