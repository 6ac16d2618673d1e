/* A measuring aid, preloaded into the player by bench/startup_benchmarks.py (LD_PRELOAD):
 * it writes one line per noteworthy call, stamped with CLOCK_MONOTONIC (the clock of
 * Python's time.monotonic()) and the calling thread, to the file named by
 * POKOPON_PROBE_FILE. The player itself is unchanged; each wrapper calls the real function.
 *
 * Start-up: the process's libraries loaded, each dlopen (Qt's plugins), the X connection,
 * font files opened, the main window mapped and first drawn, the sound device opened, the
 * speech engine's first process, the single-instance server's listen, the loudness meter.
 * The click: the key's release read from X, key.wav opened, the mixer's halt and play calls,
 * and the first buffer with sound handed to PulseAudio after a play call.
 * SDL's and SDL_mixer's calls are seen only where the sound module links them as shared
 * libraries (a build without POKOPON_SOUND_LIBS); taken into the module, they are its own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int probe_fd = -1;

static void note(const char* fmt, ...) {
    if (probe_fd < 0) return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[512];
    int n = snprintf(line, sizeof line, "%ld.%06ld %ld ", (long)ts.tv_sec, ts.tv_nsec / 1000,
                     (long)syscall(SYS_gettid));
    va_list ap;
    va_start(ap, fmt);
    n += vsnprintf(line + n, sizeof line - (size_t)n - 1, fmt, ap);
    va_end(ap);
    if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
    line[n++] = '\n';
    ssize_t ignored = write(probe_fd, line, (size_t)n);
    (void)ignored;
}

__attribute__((constructor)) static void probe_start(void) {
    const char* file = getenv("POKOPON_PROBE_FILE");
    if (file) probe_fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    /* Children (open_jtalk) are not probed. */
    unsetenv("LD_PRELOAD");
    note("loaded");
}

#define REAL(name) \
    static __typeof__(name)* real_##name; \
    if (!real_##name) real_##name = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

/* For a library loaded outside the global scope that RTLD_NEXT searches (by Qt's platform plugin,
 * or by the player's sound module for itself): found by its name among those already loaded. */
static void* loaded_symbol(const char* library, const char* name);
#define REAL_IN(library, name) \
    static __typeof__(name)* real_##name; \
    if (!real_##name) real_##name = (__typeof__(name)*)loaded_symbol(library, #name)

/* ---- libraries and files ---- */

static void* loaded_symbol(const char* library, const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol) return symbol;
    static __typeof__(dlopen)* plain_dlopen;
    if (!plain_dlopen) plain_dlopen = (__typeof__(dlopen)*)dlsym(RTLD_NEXT, "dlopen");
    void* handle = plain_dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    return handle ? dlsym(handle, name) : NULL;
}

void* dlopen(const char* file, int mode) {
    REAL(dlopen);
    note("dlopen> %s", file ? file : "(self)");
    void* h = real_dlopen(file, mode);
    note("dlopen< %s", file ? file : "(self)");
    return h;
}

static int interesting(const char* path) {
    if (!path) return 0;
    const char* dot = strrchr(path, '.');
    return strstr(path, "key.wav") || strstr(path, "/speech/") || strstr(path, "/loudness/") ||
           strstr(path, "ReadMe_pkp") || strstr(path, ".htsvoice") ||
           (dot && (!strcmp(dot, ".ttf") || !strcmp(dot, ".otf") || !strcmp(dot, ".ttc") ||
                    !strcmp(dot, ".cache-7") || !strcmp(dot, ".cache-8")));
}

// The mode follows the flags only when the file may be created; va_start must stay in the
// variadic function itself, hence a macro.
#define MODE_ARGUMENT(flags, mode)                                     \
    do {                                                               \
        if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) { \
            va_list ap;                                                \
            va_start(ap, flags);                                       \
            (mode) = va_arg(ap, mode_t);                               \
            va_end(ap);                                                \
        }                                                              \
    } while (0)

#define OPEN_WRAPPER(name)                                         \
    int name(const char* path, int flags, ...) {                   \
        REAL(name);                                                \
        mode_t mode = 0;                                           \
        MODE_ARGUMENT(flags, mode);                                \
        int fd = real_##name(path, flags, mode);                   \
        if (interesting(path)) note("open %s", path);              \
        return fd;                                                 \
    }
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

#define OPENAT_WRAPPER(name)                                       \
    int name(int dir, const char* path, int flags, ...) {          \
        REAL(name);                                                \
        mode_t mode = 0;                                           \
        MODE_ARGUMENT(flags, mode);                                \
        int fd = real_##name(dir, path, flags, mode);              \
        if (interesting(path)) note("open %s", path);              \
        return fd;                                                 \
    }
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
    REAL(posix_spawn);
    note("spawn %s", path);
    return real_posix_spawn(pid, path, actions, attr, argv, envp);
}

pid_t fork(void) {
    REAL(fork);
    note("fork");
    return real_fork();
}

int listen(int fd, int backlog) {
    REAL(listen);
    note("listen");
    return real_listen(fd, backlog);
}

/* ---- X: the connection, the window mapped and drawn, keys read ---- */

typedef struct xcb_connection_t xcb_connection_t;
typedef struct {
    unsigned int sequence;
} xcb_void_cookie_t;
typedef struct {
    uint8_t response_type;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t pad[7];
    uint32_t full_sequence;
} xcb_generic_event_t;
typedef struct xcb_screen_t xcb_screen_t;

xcb_connection_t* xcb_connect(const char* name, int* screen) {
    REAL_IN("libxcb.so.1", xcb_connect);
    note("xcb_connect>");
    xcb_connection_t* c = real_xcb_connect(name, screen);
    note("xcb_connect<");
    return c;
}

xcb_void_cookie_t xcb_map_window(xcb_connection_t* c, uint32_t window) {
    REAL_IN("libxcb.so.1", xcb_map_window);
    note("map 0x%x", window);
    return real_xcb_map_window(c, window);
}

static int puts_noted;

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, uint32_t drawable, uint32_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x,
                                    uint16_t src_y, uint16_t src_width, uint16_t src_height,
                                    int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, uint32_t shmseg, uint32_t offset) {
    REAL_IN("libxcb-shm.so.0", xcb_shm_put_image);
    if (puts_noted < 6) {
        ++puts_noted;
        note("draw 0x%x %ux%u", drawable, src_width, src_height);
    }
    return real_xcb_shm_put_image(c, drawable, gc, total_width, total_height, src_x, src_y,
                                  src_width, src_height, dst_x, dst_y, depth, format,
                                  send_event, shmseg, offset);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, uint32_t drawable,
                                uint32_t gc, uint16_t width, uint16_t height, int16_t dst_x,
                                int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
                                const uint8_t* data) {
    REAL_IN("libxcb.so.1", xcb_put_image);
    if (puts_noted < 6) {
        ++puts_noted;
        note("draw 0x%x %ux%u", drawable, width, height);
    }
    return real_xcb_put_image(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad,
                              depth, data_len, data);
}

static xcb_generic_event_t* seen(xcb_generic_event_t* e) {
    if (!e) return e;
    switch (e->response_type & 0x7f) {
    case 2: note("x_key_press"); break;
    case 3: note("x_key_release"); break;
    case 12: note("x_expose"); break;
    case 19: note("x_map_notify"); break;
    default: break;
    }
    return e;
}

xcb_generic_event_t* xcb_wait_for_event(xcb_connection_t* c) {
    REAL_IN("libxcb.so.1", xcb_wait_for_event);
    return seen(real_xcb_wait_for_event(c));
}

xcb_generic_event_t* xcb_poll_for_event(xcb_connection_t* c) {
    REAL_IN("libxcb.so.1", xcb_poll_for_event);
    return seen(real_xcb_poll_for_event(c));
}

xcb_generic_event_t* xcb_poll_for_queued_event(xcb_connection_t* c) {
    REAL_IN("libxcb.so.1", xcb_poll_for_queued_event);
    return seen(real_xcb_poll_for_queued_event(c));
}

/* ---- sound ----
 * The player's sound module loads these libraries for itself too (RTLD_LOCAL). */

typedef struct Mix_Chunk Mix_Chunk;
typedef struct pa_stream pa_stream;
typedef struct pa_context pa_context;
typedef void (*pa_free_cb_t)(void*);
typedef struct pa_operation pa_operation;

int SDL_InitSubSystem(uint32_t flags) {
    REAL_IN("libSDL2-2.0.so.0", SDL_InitSubSystem);
    note("sdl_init> 0x%x", flags);
    int r = real_SDL_InitSubSystem(flags);
    note("sdl_init< 0x%x", flags);
    return r;
}

int Mix_OpenAudioDevice(int frequency, uint16_t format, int channels, int chunksize,
                        const char* device, int allowed_changes) {
    REAL_IN("libSDL2_mixer-2.0.so.0", Mix_OpenAudioDevice);
    note("mix_open>");
    int r = real_Mix_OpenAudioDevice(frequency, format, channels, chunksize, device,
                                     allowed_changes);
    note("mix_open< %d", r);
    return r;
}

int Mix_OpenAudio(int frequency, uint16_t format, int channels, int chunksize) {
    REAL_IN("libSDL2_mixer-2.0.so.0", Mix_OpenAudio);
    note("mix_open>");
    int r = real_Mix_OpenAudio(frequency, format, channels, chunksize);
    note("mix_open< %d", r);
    return r;
}

int Mix_HaltChannel(int channel) {
    REAL_IN("libSDL2_mixer-2.0.so.0", Mix_HaltChannel);
    note("mix_halt> %d", channel);
    int r = real_Mix_HaltChannel(channel);
    note("mix_halt< %d", channel);
    return r;
}

/* Set by a play call: the next buffer with sound in it is reported. */
static volatile int watch_output = 1;

int Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
    REAL_IN("libSDL2_mixer-2.0.so.0", Mix_PlayChannelTimed);
    note("mix_play> %d", channel);
    int r = real_Mix_PlayChannelTimed(channel, chunk, loops, ticks);
    note("mix_play< %d", channel);
    watch_output = 1;
    return r;
}

int pa_context_connect(pa_context* c, const char* server, int flags, const void* api) {
    REAL_IN("libpulse.so.0", pa_context_connect);
    note("pa_connect");
    return real_pa_context_connect(c, server, flags, api);
}

/* The key click's own stream: a flush, then the click written, on the pressing thread. */
static __thread int flushed_here;

pa_operation* pa_stream_flush(pa_stream* s, void* done, void* userdata) {
    REAL_IN("libpulse.so.0", pa_stream_flush);
    note("pa_flush");
    flushed_here = 1;
    return real_pa_stream_flush(s, done, userdata);
}

int pa_stream_write(pa_stream* s, const void* data, size_t bytes, pa_free_cb_t free_cb,
                    int64_t offset, int seek) {
    REAL_IN("libpulse.so.0", pa_stream_write);
    if (flushed_here) {
        flushed_here = 0;
        note("instant_write %zu", bytes);
    }
    if (watch_output && data) {
        const int16_t* pcm = (const int16_t*)data;
        for (size_t i = 0; i < bytes / 2; ++i) {
            if (pcm[i] > 100 || pcm[i] < -100) {
                watch_output = 0;
                note("pa_write_sound %zu %zu", bytes, i * 2);
                break;
            }
        }
    }
    return real_pa_stream_write(s, data, bytes, free_cb, offset, seek);
}
