/* A slow disk without root: loaded with LD_PRELOAD, it makes every flush to the disk (fsync,
 * fdatasync, syncfs, sync_file_range, sync) take QUADRIMO_BENCH_FSYNC_DELAY_MS milliseconds more
 * than the real one, as an SD card or a worn flash drive does, while the data still reaches this
 * machine's disk. A device-mapper delay target or a slowed block device would need root and would
 * slow every other program on the disk too.
 *
 * QUADRIMO_BENCH_FSYNC_LOG=<file>, when set, gets one line per call ("fsync <ms>"), so that a
 * benchmark can show that the delay was really hit and how often.
 *
 *   cc -O2 -shared -fPIC -o slow_fsync.so bench/slow_fsync.c -ldl
 *   LD_PRELOAD=$PWD/slow_fsync.so QUADRIMO_BENCH_FSYNC_DELAY_MS=30 quadrimo
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long delay_ms(void) {
    /* Read at every call: cheap next to a flush, and no initialisation order to get wrong. */
    const char* text = getenv("QUADRIMO_BENCH_FSYNC_DELAY_MS");
    if (!text || !*text) return 0;
    const long ms = strtol(text, NULL, 10);
    return ms > 0 ? ms : 0;
}

/* The caller's errno is the real call's, whatever the sleep and the log do to it. */
static void after_flush(const char* what) {
    const int saved = errno;
    const long ms = delay_ms();
    if (ms > 0) {
        struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    const char* log = getenv("QUADRIMO_BENCH_FSYNC_LOG");
    if (log && *log) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[64];
            const int n = snprintf(line, sizeof line, "%s %ld\n", what, ms);
            /* One write with O_APPEND: lines from several threads never interleave. */
            if (n > 0 && write(fd, line, (size_t)n) < 0) {
            }
            close(fd);
        }
    }
    errno = saved;
}

typedef int (*fd_call)(int);
typedef int (*range_call)(int, off_t, off_t, unsigned int);
typedef void (*void_call)(void);

/* The next definition of name in the search order: the C library's. Looked up once; threads that
 * race on the first call store the same pointer. */
static void* next(void** slot, const char* name) {
    void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!f) {
        f = dlsym(RTLD_NEXT, name);
        __atomic_store_n(slot, f, __ATOMIC_RELEASE);
    }
    return f;
}

static int flush_fd(void** slot, const char* name, int fd) {
    const fd_call real = (fd_call)next(slot, name);
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int r = real(fd);
    after_flush(name);
    return r;
}

int fsync(int fd) {
    static void* slot;
    return flush_fd(&slot, "fsync", fd);
}

int fdatasync(int fd) {
    static void* slot;
    return flush_fd(&slot, "fdatasync", fd);
}

int syncfs(int fd) {
    static void* slot;
    return flush_fd(&slot, "syncfs", fd);
}

int sync_file_range(int fd, off_t offset, off_t nbytes, unsigned int flags) {
    static void* slot;
    const range_call real = (range_call)next(&slot, "sync_file_range");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int r = real(fd, offset, nbytes, flags);
    after_flush("sync_file_range");
    return r;
}

void sync(void) {
    static void* slot;
    const void_call real = (void_call)next(&slot, "sync");
    if (real) real();
    after_flush("sync");
}
