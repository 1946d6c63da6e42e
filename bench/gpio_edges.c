/* Edges on a GPIO chip's lines, through the kernel's character device (uAPI
 * v2) alone: the reference keldaxctl wait is measured against in the virtual
 * machine (scripts/vm-check.sh --bench), and the source of the edges.
 *
 *   gpio_edges count CHIP LINES EDGES SECONDS
 *       requests lines 0..LINES-1 as inputs on both edges and reads events
 *       until EDGES came or SECONDS passed; prints how many came, how many
 *       the kernel's sequence numbers say were dropped, the time from the
 *       first to the last by the kernel's stamps, and by the reader's clock
 *       from the read() of the first to that of the last; then a line
 *       "read T" for each event, T the monotonic seconds its read()
 *       returned (kept until the end). Says "armed" on standard error once
 *       the request is made.
 *   gpio_edges toggle EDGES RATE PULL_FILE...
 *       writes pull-up and pull-down in turn to gpio-sim lines' pull files
 *       (up to 8, one after the other each time), EDGES times, RATE times a
 *       second (0: as fast as it can); prints the time it took.
 *   gpio_edges toggle-timed EDGES RATE PULL_FILE...
 *       the same, then a line "wrote T" for each edge, T the monotonic
 *       seconds just before its writes (kept until the end: EDGES of them
 *       fit in memory).
 *   gpio_edges stamp
 *       copies standard input to standard output, each line after the
 *       monotonic seconds at which the read() that brought it returned: a
 *       program's printed lines as a reader of its output gets them.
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
    double *reads = malloc(sizeof(double) * (size_t)(edges > 0 ? edges : 1));
    if (!reads)
        return Fail("no memory for the times of", chip);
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
        const double readAt = Now();
        if (got < 0)
            return Fail("cannot read the events of", chip);
        for (size_t i = 0; i < (size_t)got / sizeof events[0] && came < edges; ++i) {
            if (lastSeqno != 0 && (int32_t)(events[i].seqno - lastSeqno) > 1)
                dropped += (long)(events[i].seqno - lastSeqno - 1);
            lastSeqno = events[i].seqno;
            reads[came] = readAt;
            if (came++ == 0)
                first = events[i].timestamp_ns;
            last = events[i].timestamp_ns;
        }
    }
    printf("edges %ld dropped %ld seconds %.6f reading %.6f\n", came, dropped, (double)(last - first) / 1e9,
           came > 0 ? reads[came - 1] - reads[0] : 0.0);
    for (long i = 0; i < came; ++i)
        printf("read %.9f\n", reads[i]);
    free(reads);
    return came == edges ? 0 : 3;
}

static int Toggle(long edges, double rate, char **pullFiles, int files, int timed)
{
    int fds[8];
    for (int f = 0; f < files; ++f)
        if ((fds[f] = open(pullFiles[f], O_WRONLY | O_CLOEXEC)) < 0)
            return Fail("cannot open", pullFiles[f]);
    double *wrote = timed ? malloc(sizeof(double) * (size_t)(edges > 0 ? edges : 1)) : NULL;
    if (timed && !wrote)
        return Fail("no memory for the times of", pullFiles[0]);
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
        if (wrote)
            wrote[i] = Now();
        for (int f = 0; f < files; ++f)
            if (pwrite(fds[f], pull, strlen(pull), 0) < 0)
                return Fail("cannot write", pullFiles[f]);
    }
    printf("toggled %ld seconds %.6f\n", edges, Now() - start);
    for (long i = 0; wrote && i < edges; ++i)
        printf("wrote %.9f\n", wrote[i]);
    free(wrote);
    return 0;
}

static int Stamp(void)
{
    char buffer[65536];
    int atLineStart = 1;
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Fail("cannot read", "standard input");
        if (got == 0)
            break;
        const double at = Now();
        for (ssize_t i = 0; i < got; ++i) {
            if (atLineStart)
                printf("%.9f ", at);
            putchar(buffer[i]);
            atLineStart = buffer[i] == '\n';
        }
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 6 && strcmp(argv[1], "count") == 0 && atoi(argv[3]) > 0 && atoi(argv[3]) <= GPIO_V2_LINES_MAX)
        return Count(argv[2], (unsigned)atoi(argv[3]), atol(argv[4]), atof(argv[5]));
    const int timed = argc >= 2 && strcmp(argv[1], "toggle-timed") == 0;
    if (argc >= 5 && argc <= 12 && (timed || strcmp(argv[1], "toggle") == 0))
        return Toggle(atol(argv[2]), atof(argv[3]), argv + 4, argc - 4, timed);
    if (argc == 2 && strcmp(argv[1], "stamp") == 0)
        return Stamp();
    fprintf(stderr, "usage: gpio_edges count CHIP LINES EDGES SECONDS | toggle[-timed] EDGES RATE PULL_FILE... | stamp\n");
    return 2;
}
