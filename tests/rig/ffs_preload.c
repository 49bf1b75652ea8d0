/* Loaded into umtprd with LD_PRELOAD: its FunctionFS endpoint files ep0..ep3 become the socket
 * pairs it inherited from the stand-in libusb (descriptors 3..6), with FunctionFS's behaviour:
 * events on ep0, one write per IN transfer that returns once the host has taken all of it, OUT
 * reads that end at a short packet or a full buffer, ESHUTDOWN once the host is gone. */
#define _GNU_SOURCE
#include "tests/rig/wire.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define MAX_FDS 4096

#define OC_GET_DEVICE_INFO 0x1001
#define OC_GET_PARTIAL_OBJECT 0x101B
#define OC_GET_PARTIAL_OBJECT_64 0x95C1
#define OC_GET_OBJECT_INFO 0x1008
#define OC_SEND_OBJECT_INFO 0x100C
#define OC_SEND_OBJECT 0x100D
#define OC_GET_OBJECT_PROP_VALUE 0x9803
#define OC_GET_OBJECT_PROP_LIST 0x9805
#define OC_DELETE_OBJECT 0x100B
#define OC_SEND_PARTIAL_OBJECT 0x95C2
#define OC_TRUNCATE_OBJECT 0x95C3
#define OC_BEGIN_EDIT_OBJECT 0x95C4
#define OC_END_EDIT_OBJECT 0x95C5
#define OPC_OBJECT_SIZE 0xDC04
#define RC_OK 0x2001
#define RC_INVALID_OBJECT_HANDLE 0x2009

struct endpoint {
    pthread_mutex_t lock;
    uint32_t next_seq;
    /* ep2: what is left of the host's current transfer */
    int has_pending;
    uint32_t pending_seq;
    size_t pending_len, pending_off;
    unsigned char* pending;
};

static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_close)(int);
static int (*real_mkdir)(const char*, mode_t);
static int (*real_rename)(const char*, const char*);
static int (*real_unlink)(const char*);
static int (*real_remove)(const char*);
static int (*real_rmdir)(const char*);
static int (*real_inotify_init1)(int);
static int (*real_inotify_add_watch)(int, const char*, uint32_t);
static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_ioctl)(int, unsigned long, ...);
static key_t (*real_ftok)(const char*, int);
static ssize_t (*real_msgrcv)(int, void*, size_t, long, int);
static int (*real_select)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
static int (*real_stat64)(const char*, struct stat64*);
static int (*real_lstat64)(const char*, struct stat64*);
static int (*real_statvfs64)(const char*, struct statvfs64*);
static int (*real_usleep)(useconds_t);
static int (*real_pthread_kill)(pthread_t, int);
static int (*real_pthread_cancel)(pthread_t);

static pthread_once_t once = PTHREAD_ONCE_INIT;
static char ffs_dir[4096];
static int message_key;
static int packet_size = 512;
static int tracing;
static signed char fd_endpoint[MAX_FDS];
static struct endpoint endpoints[4];
static pthread_t watchdog;
static int watchdog_started;

/* ep0's control request in progress */
static pthread_mutex_t setup_lock = PTHREAD_MUTEX_INITIALIZER;
static int setup_pending;
static uint32_t setup_seq;
static struct usb_ctrlrequest setup;
/* The status stage of a control OUT request completes once the function has dealt with it,
 * that is when its ep0 loop waits again: a Cancel's SIGUSR1 reaches the reader before the host
 * can send its next command, as on hardware. */
static int ack_pending;
static uint32_t ack_seq;

/* Whether an MTP transaction is open: from a command read on ep2 to its response written on ep1,
 * or to a Cancel. umtprd cannot take a Cancel with none open (libmtp cancels each transaction
 * twice, the second time after it is over): it drops the next command, or ends on the
 * interrupted read. A phone's MTP driver ignores such a cancel, and so does this one. */
static int transaction_open;

/* umtprd's Cancel: its ep0 thread raises a flag and waits 250 ms (usleep(1000) at a time) for
 * the MTP thread to end the transfer, then interrupts that thread's endpoint wait with SIGUSR1
 * and waits 250 ms more; after that it drops the link, and dropping the link pthread_cancel()s
 * the MTP thread wherever it is. When the disk is slow the thread is still writing the file then,
 * holding the responder's lock on its object database (inotify_mutex); it dies holding it, the
 * inotify thread blocks on it for good, so does the main thread joining that one, and the host
 * gets no answer until its timeouts. So here only the time the MTP thread spends waiting on the
 * host counts (a phone does not drop its link because its storage is slow), the interruption
 * cannot be lost in the moment before a wait starts, and the MTP thread, told to stop, leaves its
 * wait and its transaction by itself. */
static pthread_t ep0_thread, mtp_thread;
static int ep0_known, mtp_known;
static int cancel_handling;  /* ep0 is between a Cancel passed on and its next wait */
static unsigned mtp_waiting; /* the MTP thread's wait on the host (ep1 or ep2), 0: none */
static unsigned wait_seq;    /* that wait's number */
static unsigned interrupted; /* the wait that an interruption ends (0: none) */
static int link_stopping;    /* the responder drops the link: every wait ends */
static int wake_fd = -1;     /* an eventfd that the MTP thread's waits also watch */
static long stall_ms;        /* <phone>/cancel-disk-stall: a slow disk after a Cancel */
static int stall_armed;

/* Real-phone behaviours, from <phone>/android.conf (tests/rig/android_knobs.h). */
static struct {
    int refuse_names;
    long long short_by;
    int unconfirmed;
    char vanishing[256];
    long finish_ms_per_mib;
    int whole_reads_only;
    int no_edit_objects;
    int drop_partial_sends;
    int card;       /* a second storage: ids are rewritten to Android's */
    int card_first; /* the card is umtprd's first storage */
    int low_sizes;  /* umtprd's own low 32 bits of a size past 4 GiB stay in its object info */
    int no_property_values;
    int hang_at_packet_end;
    int no_events; /* no events listed in DeviceInfo, none sent */
} knobs;
static char storage_dir[4200];
static char free_note[4200];  /* <phone>/free: the free space to report, when there */
static char stall_note[4200]; /* <phone>/cancel-disk-stall: milliseconds, when there */
/* The transaction in progress as the host's command named it, and what the knobs track of it. */
static uint16_t command_code;
static uint32_t command_param1, command_param2;
static uint64_t command_out_bytes;
static uint32_t created_handle;
static int created_info_reads;
static uint16_t failed_response;
/* The size of the last file of the storage umtprd looked at in this transaction, when over
 * 4 GiB: its object info says the low 32 bits of it where a phone says 0xFFFFFFFF. */
static uint64_t big_file_size;

/* Android drops a SendObject that did not finish (dropPartialSends). Within the session the
 * responder is made to delete the object itself (a DeleteObject of our own between two host
 * commands, its response kept from the host), so its file and its record go together. A phone
 * cut off mid-send cannot do that: the file being received is named in <phone>/receiving while
 * it arrives, and a responder that starts and finds that note deletes the file first. */
static char receiving_note[4200];
static char receiving_path[4200];
static int receiving;         /* a SendObject's data phase is being read */
static int receive_broken;    /* that read failed: the host went away */
static uint64_t phase_length; /* the data container's length as the host announced it */
static uint64_t phase_read;   /* and what of it arrived */
static uint32_t drop_handle;  /* the object of a cancelled SendObject, to delete */
static int swallow_response;  /* the response to that delete is the rig's, not the host's */

/* umtprd clears its cancel flag only inside a data phase: a Cancel that comes once all the data
 * has moved, while the response is on its way, stays raised, so umtprd writes nothing more and
 * drops the link. A phone's driver has nothing to cancel then: the Cancel is the interposer's,
 * and the transaction's response, which the host no longer reads, is kept from it. */
static int data_done;               /* the transaction's data phase has moved all its bytes */
static int response_withheld;       /* its response is not the host's */
static uint64_t in_length, in_sent; /* the IN data container being written */

static int is_container(const unsigned char* bytes, size_t size, int type) {
    if (size < 12 || size > 64)
        return 0;
    const uint32_t length = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 |
                            (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    return length == size && bytes[4] == type && bytes[5] == 0;
}

static void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void trace(const char* format, ...) {
    if (!tracing)
        return;
    va_list args;
    va_start(args, format);
    fprintf(stderr, "[rig-ffs %d] ", (int)getpid());
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}

static uint32_t le32(const unsigned char* bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
           (uint32_t)bytes[3] << 24;
}

static void put_le32(unsigned char* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = (unsigned char)(value >> (8 * i));
}

static void load_knobs(void) {
    if (!ffs_dir[0])
        return;
    const char* slash = strrchr(ffs_dir, '/');
    const int phone_dir = slash ? (int)(slash - ffs_dir) : 0;
    snprintf(storage_dir, sizeof storage_dir, "%.*s/storage", phone_dir, ffs_dir);
    snprintf(receiving_note, sizeof receiving_note, "%.*s/receiving", phone_dir, ffs_dir);
    snprintf(free_note, sizeof free_note, "%.*s/free", phone_dir, ffs_dir);
    snprintf(stall_note, sizeof stall_note, "%.*s/cancel-disk-stall", phone_dir, ffs_dir);
    char path[4200];
    snprintf(path, sizeof path, "%.*s/android.conf", phone_dir, ffs_dir);
    FILE* file = fopen(path, "r");
    if (!file)
        return;
    char line[600];
    while (fgets(line, sizeof line, file)) {
        line[strcspn(line, "\n")] = 0;
        char* value = strchr(line, '=');
        if (!value)
            continue;
        *value++ = 0;
        if (strcmp(line, "refuse_names") == 0)
            knobs.refuse_names = atoi(value);
        else if (strcmp(line, "short_by") == 0)
            knobs.short_by = atoll(value);
        else if (strcmp(line, "unconfirmed") == 0)
            knobs.unconfirmed = atoi(value);
        else if (strcmp(line, "vanishing") == 0)
            snprintf(knobs.vanishing, sizeof knobs.vanishing, "%s", value);
        else if (strcmp(line, "card") == 0)
            knobs.card = value[0] != 0;
        else if (strcmp(line, "card_first") == 0)
            knobs.card_first = atoi(value);
        else if (strcmp(line, "whole_reads_only") == 0)
            knobs.whole_reads_only = atoi(value);
        else if (strcmp(line, "no_edit_objects") == 0)
            knobs.no_edit_objects = atoi(value);
        else if (strcmp(line, "drop_partial_sends") == 0)
            knobs.drop_partial_sends = atoi(value);
        else if (strcmp(line, "finish_ms_per_mib") == 0)
            knobs.finish_ms_per_mib = atol(value);
        else if (strcmp(line, "low_sizes") == 0)
            knobs.low_sizes = atoi(value);
        else if (strcmp(line, "no_property_values") == 0)
            knobs.no_property_values = atoi(value);
        else if (strcmp(line, "hang_at_packet_end") == 0)
            knobs.hang_at_packet_end = atoi(value);
        else if (strcmp(line, "no_events") == 0)
            knobs.no_events = atoi(value);
        else if (strcmp(line, "time_zone") == 0 && value[0]) {
            /* The phone's own zone: the dates it writes and reads are local to it. */
            setenv("TZ", value, 1);
            tzset();
        }
    }
    fclose(file);
}

/* What a phone cut off mid-send does when it comes back: the file it was receiving goes. */
static void drop_interrupted_receive(void) {
    if (!knobs.drop_partial_sends || !receiving_note[0])
        return;
    FILE* note = fopen(receiving_note, "r");
    if (!note)
        return;
    char path[4200] = {0};
    if (fgets(path, sizeof path, note))
        path[strcspn(path, "\n")] = 0;
    fclose(note);
    if (path[0] && real_unlink(path) == 0)
        trace("dropped %s, received in part before the link went", path);
    real_unlink(receiving_note);
}

static void setup_once(void) {
    real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    real_open64 = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    real_mkdir = (int (*)(const char*, mode_t))dlsym(RTLD_NEXT, "mkdir");
    real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    real_unlink = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    real_remove = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
    real_rmdir = (int (*)(const char*))dlsym(RTLD_NEXT, "rmdir");
    real_inotify_init1 = (int (*)(int))dlsym(RTLD_NEXT, "inotify_init1");
    real_inotify_add_watch =
        (int (*)(int, const char*, uint32_t))dlsym(RTLD_NEXT, "inotify_add_watch");
    real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    real_ftok = (key_t(*)(const char*, int))dlsym(RTLD_NEXT, "ftok");
    real_msgrcv = (ssize_t(*)(int, void*, size_t, long, int))dlsym(RTLD_NEXT, "msgrcv");
    real_select =
        (int (*)(int, fd_set*, fd_set*, fd_set*, struct timeval*))dlsym(RTLD_NEXT, "select");
    real_stat64 = (int (*)(const char*, struct stat64*))dlsym(RTLD_NEXT, "stat64");
    real_lstat64 = (int (*)(const char*, struct stat64*))dlsym(RTLD_NEXT, "lstat64");
    real_statvfs64 = (int (*)(const char*, struct statvfs64*))dlsym(RTLD_NEXT, "statvfs64");
    real_usleep = (int (*)(useconds_t))dlsym(RTLD_NEXT, "usleep");
    real_pthread_kill = (int (*)(pthread_t, int))dlsym(RTLD_NEXT, "pthread_kill");
    real_pthread_cancel = (int (*)(pthread_t))dlsym(RTLD_NEXT, "pthread_cancel");
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const char* dir = getenv("FERRILY_RIG_FFS");
    if (dir)
        snprintf(ffs_dir, sizeof ffs_dir, "%s", dir);
    const char* key = getenv("FERRILY_RIG_MSGKEY");
    if (key)
        message_key = atoi(key);
    const char* packet = getenv("FERRILY_RIG_PACKET");
    if (packet && atoi(packet) > 0)
        packet_size = atoi(packet);
    tracing = getenv("FERRILY_RIG_TRACE") != NULL;
    load_knobs();
    drop_interrupted_receive();
    memset(fd_endpoint, -1, sizeof fd_endpoint);
    for (int i = 0; i < 4; ++i) {
        pthread_mutex_init(&endpoints[i].lock, NULL);
        endpoints[i].pending = malloc(RIG_MAX_PAYLOAD + sizeof(struct rig_header));
    }
}

static void init(void) {
    pthread_once(&once, setup_once);
}

/* umtprd logs to a file here: line by line, so a killed responder leaves its last words. */
__attribute__((constructor)) static void line_buffered_log(void) {
    setvbuf(stdout, NULL, _IOLBF, 0);
}

static int endpoint_of(int fd) {
    if (fd < 0 || fd >= MAX_FDS)
        return -1;
    return fd_endpoint[fd];
}

static int base_fd(int endpoint) {
    return RIG_FIRST_FD + endpoint;
}

static int send_message(int endpoint, uint8_t type, uint32_t seq, const void* data, size_t size) {
    if (endpoint != 0 && __atomic_load_n(&link_stopping, __ATOMIC_SEQ_CST)) {
        errno = ESHUTDOWN;
        return -1;
    }
    struct rig_header header;
    memset(&header, 0, sizeof header);
    header.type = type;
    header.seq = seq;
    struct iovec parts[2] = {{&header, sizeof header}, {(void*)data, size}};
    struct msghdr message;
    memset(&message, 0, sizeof message);
    message.msg_iov = parts;
    message.msg_iovlen = size ? 2 : 1;
    for (;;) {
        if (sendmsg(base_fd(endpoint), &message, MSG_NOSIGNAL) >= 0)
            return 0;
        if (errno == EINTR)
            continue;
        errno = ESHUTDOWN;
        return -1;
    }
}

/* One message; a signal interrupts the wait (umtprd's way to unstick an endpoint). FunctionFS
 * answers EINTR even for handlers installed with SA_RESTART, which would restart recv(), so the
 * wait is a poll(), which is never restarted. */
static ssize_t receive(int endpoint, void* buffer, size_t size) {
    if (endpoint != 0) {
        /* Only the MTP thread waits on ep1 and ep2. */
        if (!mtp_known) {
            mtp_thread = pthread_self();
            __atomic_store_n(&mtp_known, 1, __ATOMIC_SEQ_CST);
        }
        unsigned seq = __atomic_add_fetch(&wait_seq, 1, __ATOMIC_SEQ_CST);
        if (seq == 0)
            seq = __atomic_add_fetch(&wait_seq, 1, __ATOMIC_SEQ_CST);
        __atomic_store_n(&mtp_waiting, seq, __ATOMIC_SEQ_CST);
        struct pollfd watch[2] = {{base_fd(endpoint), POLLIN, 0}, {wake_fd, POLLIN, 0}};
        for (;;) {
            if (__atomic_load_n(&link_stopping, __ATOMIC_SEQ_CST)) {
                __atomic_store_n(&mtp_waiting, 0, __ATOMIC_SEQ_CST);
                errno = ESHUTDOWN;
                return -1;
            }
            if (__atomic_load_n(&interrupted, __ATOMIC_SEQ_CST) == seq || poll(watch, 2, -1) < 0) {
                __atomic_store_n(&mtp_waiting, 0, __ATOMIC_SEQ_CST);
                errno = EINTR;
                return -1;
            }
            if (watch[1].revents) {
                uint64_t count;
                if (real_read(wake_fd, &count, sizeof count) < 0 && errno != EAGAIN)
                    watch[1].fd = -1;
                continue;
            }
            break;
        }
        __atomic_store_n(&mtp_waiting, 0, __ATOMIC_SEQ_CST);
    }
    const ssize_t got = recv(base_fd(endpoint), buffer, size, 0);
    if (got < 0) {
        if (errno != EINTR)
            errno = ESHUTDOWN;
        return -1;
    }
    if (got < (ssize_t)sizeof(struct rig_header)) {
        errno = ESHUTDOWN;
        return -1;
    }
    return got;
}

/* The host went away without a word (its process ended): the responder goes too. */
static void* watch_host(void* unused) {
    (void)unused;
    struct pollfd watch = {base_fd(0), POLLRDHUP, 0};
    for (;;) {
        if (poll(&watch, 1, -1) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            break;
    }
    usleep(300 * 1000);
    trace("host gone; ending");
    if (message_key) {
        const int queue = msgget(message_key, 0);
        if (queue >= 0)
            msgctl(queue, IPC_RMID, NULL);
    }
    _exit(0);
    return NULL;
}

static int ffs_endpoint(const char* path) {
    if (!ffs_dir[0] || !path)
        return -1;
    const size_t length = strlen(ffs_dir);
    if (strncmp(path, ffs_dir, length) != 0 || strncmp(path + length, "/ep", 3) != 0)
        return -1;
    const char* number = path + length + 3;
    if (number[0] < '0' || number[0] > '3' || number[1] != 0)
        return -1;
    return number[0] - '0';
}

static int open_endpoint(int endpoint) {
    const int fd = fcntl(base_fd(endpoint), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (fd >= MAX_FDS) {
        real_close(fd);
        errno = EMFILE;
        return -1;
    }
    fd_endpoint[fd] = (signed char)endpoint;
    if (endpoint == 0 && !watchdog_started) {
        watchdog_started = 1;
        pthread_create(&watchdog, NULL, watch_host, NULL);
        pthread_detach(watchdog);
    }
    trace("open ep%d -> fd %d", endpoint, fd);
    return fd;
}

/* A name Android's responder refuses (since Android 11): FAT's reserved characters, "." and
 * "..", more than 255 bytes. Only paths inside the storage are judged. */
static int refused_name(const char* path) {
    if (!knobs.refuse_names || !storage_dir[0] || !path)
        return 0;
    const size_t length = strlen(storage_dir);
    if (strncmp(path, storage_dir, length) != 0 || path[length] != '/')
        return 0;
    const char* name = strrchr(path, '/') + 1;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strlen(name) > 255)
        return 1;
    return strpbrk(name, ":?*\"<>|\\") != NULL;
}

/* A path inside the storage that climbs out of its folder ("../" in a name): umtprd joins the
 * host's name to the parent's path as it is. */
static int escapes(const char* path) {
    if (!storage_dir[0] || !path)
        return 0;
    const size_t length = strlen(storage_dir);
    if (strncmp(path, storage_dir, length) != 0 || path[length] != '/')
        return 0;
    const char* rest = path + length;
    const size_t left = strlen(rest);
    return strstr(rest, "/../") != NULL || (left >= 3 && strcmp(rest + left - 3, "/..") == 0);
}

static int in_storage(const char* path) {
    const size_t length = strlen(storage_dir);
    return storage_dir[0] && path && strncmp(path, storage_dir, length) == 0 && path[length] == '/';
}

static int refuse(const char* what, const char* path) {
    trace("%s refused: %s", what, path);
    errno = EINVAL;
    return -1;
}

static void note_receiving(const char* path, int flags);

static int open_common(int (*real)(const char*, int, ...), const char* path, int flags,
                       va_list args) {
    const int endpoint = ffs_endpoint(path);
    if (endpoint >= 0)
        return open_endpoint(endpoint);
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        mode = va_arg(args, mode_t);
    if ((flags & O_CREAT) && (refused_name(path) || escapes(path)))
        return refuse("open", path);
    const int fd = real(path, flags, mode);
    if (fd >= 0)
        note_receiving(path, flags);
    return fd;
}

/* umtprd deletes an object's file and then hears of it again from inotify, which it looks up by
 * name: when that echo comes after a new object of the same name (a delete, then a send of that
 * name), umtprd takes the new object for deleted. A phone knows its own deletes, so their echoes
 * are dropped here. */
#define OWN_DELETES 64
#define WATCHES 4096
static pthread_mutex_t own_lock = PTHREAD_MUTEX_INITIALIZER;
static char* own_deletes[OWN_DELETES];
static int own_next;
static char* watched[WATCHES];
static int inotify_fd = -1;
static int inotify_reading; /* the inotify thread waits for news, having dealt with the last */

static void note_own_delete(const char* path) {
    if (!in_storage(path))
        return;
    pthread_mutex_lock(&own_lock);
    free(own_deletes[own_next]);
    own_deletes[own_next] = strdup(path);
    own_next = (own_next + 1) % OWN_DELETES;
    pthread_mutex_unlock(&own_lock);
}

/* Whether name in the folder of watch wd was deleted by the responder itself; the note is
 * spent. */
static int own_delete(int wd, const char* name) {
    char path[4200];
    int found = 0;
    pthread_mutex_lock(&own_lock);
    if (wd < 0 || wd >= WATCHES || !watched[wd]) {
        pthread_mutex_unlock(&own_lock);
        return 0;
    }
    snprintf(path, sizeof path, "%s/%s", watched[wd], name);
    for (int i = 0; i < OWN_DELETES && !found; ++i) {
        if (own_deletes[i] && strcmp(own_deletes[i], path) == 0) {
            free(own_deletes[i]);
            own_deletes[i] = NULL;
            found = 1;
        }
    }
    pthread_mutex_unlock(&own_lock);
    return found;
}

int unlink(const char* path) {
    init();
    note_own_delete(path);
    return real_unlink(path);
}

int remove(const char* path) {
    init();
    note_own_delete(path);
    return real_remove(path);
}

int rmdir(const char* path) {
    init();
    note_own_delete(path);
    return real_rmdir(path);
}

int inotify_init1(int flags) {
    init();
    const int fd = real_inotify_init1(flags);
    inotify_fd = fd;
    return fd;
}

int inotify_add_watch(int fd, const char* path, uint32_t mask) {
    init();
    const int wd = real_inotify_add_watch(fd, path, mask);
    if (wd >= 0 && wd < WATCHES) {
        pthread_mutex_lock(&own_lock);
        free(watched[wd]);
        watched[wd] = strdup(path);
        pthread_mutex_unlock(&own_lock);
    }
    return wd;
}

/* The events read, less the echoes of the responder's own deletes. */
static ssize_t inotify_read(int fd, void* buffer, size_t size) {
    for (;;) {
        __atomic_store_n(&inotify_reading, 1, __ATOMIC_SEQ_CST);
        const ssize_t got = real_read(fd, buffer, size);
        __atomic_store_n(&inotify_reading, 0, __ATOMIC_SEQ_CST);
        if (got <= 0)
            return got;
        char* bytes = buffer;
        size_t kept = 0;
        for (size_t at = 0; at + sizeof(struct inotify_event) <= (size_t)got;) {
            struct inotify_event event;
            memcpy(&event, bytes + at, sizeof event);
            const size_t length = sizeof event + event.len;
            if (at + length > (size_t)got)
                break;
            const int echo = (event.mask & IN_DELETE) && event.len > 0 &&
                             own_delete(event.wd, bytes + at + sizeof event);
            if (echo)
                trace("inotify: echo of our own delete of %s dropped", bytes + at + sizeof event);
            else {
                memmove(bytes + kept, bytes + at, length);
                kept += length;
            }
            at += length;
        }
        if (kept > 0)
            return (ssize_t)kept;
    }
}

int mkdir(const char* path, mode_t mode) {
    init();
    if (refused_name(path) || escapes(path))
        return refuse("mkdir", path);
    return real_mkdir(path, mode);
}

int rename(const char* from, const char* to) {
    init();
    if (refused_name(to) || escapes(to))
        return refuse("rename", to);
    /* A phone refuses a new name that is taken; rename(2) would replace what holds it. */
    struct stat taken;
    if (in_storage(to) && lstat(to, &taken) == 0) {
        trace("rename onto %s refused: taken", to);
        errno = EEXIST;
        return -1;
    }
    return real_rename(from, to);
}

/* umtprd reads an object's size afresh for its object info; the last file read is the object's. */
static int note_size(int result, const char* path, const struct stat64* status) {
    if (result == 0 && in_storage(path))
        big_file_size = S_ISREG(status->st_mode) && (uint64_t)status->st_size > 0xFFFFFFFFull
                            ? (uint64_t)status->st_size
                            : 0;
    return result;
}

int stat64(const char* path, struct stat64* status) {
    init();
    return note_size(real_stat64(path, status), path, status);
}

int lstat64(const char* path, struct stat64* status) {
    init();
    return note_size(real_lstat64(path, status), path, status);
}

/* The storage's free space as <phone>/free says, in bytes, when it is there: the disk under
 * the storage is this machine's, which other programs fill and empty at any moment. */
int statvfs64(const char* path, struct statvfs64* status) {
    init();
    const int result = real_statvfs64(path, status);
    const int storage = in_storage(path) || (storage_dir[0] && strcmp(path, storage_dir) == 0);
    if (result != 0 || !storage || status->f_frsize == 0)
        return result;
    FILE* file = free_note[0] ? fopen(free_note, "r") : NULL;
    if (!file)
        return result;
    unsigned long long bytes = 0;
    if (fscanf(file, "%llu", &bytes) == 1) {
        status->f_bavail = bytes / status->f_frsize;
        status->f_bfree = status->f_bavail;
        status->f_bsize = status->f_frsize;
    }
    fclose(file);
    return result;
}

int open(const char* path, int flags, ...) {
    init();
    va_list args;
    va_start(args, flags);
    const int fd = open_common(real_open, path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    init();
    va_list args;
    va_start(args, flags);
    const int fd = open_common(real_open64, path, flags, args);
    va_end(args);
    return fd;
}

int close(int fd) {
    init();
    if (endpoint_of(fd) >= 0) {
        trace("close ep%d (fd %d)", endpoint_of(fd), fd);
        fd_endpoint[fd] = -1;
    }
    return real_close(fd);
}

static void send_deferred_ack(void) {
    pthread_mutex_lock(&setup_lock);
    if (ack_pending) {
        ack_pending = 0;
        send_message(0, RIG_MSG_ACK, ack_seq, NULL, 0);
    }
    pthread_mutex_unlock(&setup_lock);
}

/* Ends the wait on the host that the MTP thread is in, if any. */
static void interrupt_mtp_wait(void) {
    const unsigned waiting = __atomic_load_n(&mtp_waiting, __ATOMIC_SEQ_CST);
    if (waiting) {
        __atomic_store_n(&interrupted, waiting, __ATOMIC_SEQ_CST);
        const uint64_t one = 1;
        if (real_write(wake_fd, &one, sizeof one) < 0) {
        }
    }
    trace("MTP thread interrupted%s", waiting ? "" : " outside a wait");
}

/* The storage's next write after a Cancel takes <phone>/cancel-disk-stall milliseconds, as on a
 * disk under load: the case that made umtprd drop the link. */
static void arm_disk_stall(void) {
    FILE* file = stall_note[0] ? fopen(stall_note, "r") : NULL;
    long ms = 0;
    if (file) {
        if (fscanf(file, "%ld", &ms) != 1)
            ms = 0;
        fclose(file);
    }
    stall_ms = ms;
    __atomic_store_n(&stall_armed, ms > 0, __ATOMIC_SEQ_CST);
}

static void disk_stall(int fd) {
    struct stat status;
    if (fd <= 2 || !__atomic_load_n(&stall_armed, __ATOMIC_SEQ_CST) || fstat(fd, &status) != 0 ||
        !S_ISREG(status.st_mode) || !__atomic_exchange_n(&stall_armed, 0, __ATOMIC_SEQ_CST))
        return;
    trace("the disk stalls for %ld ms", stall_ms);
    struct timespec wait = {stall_ms / 1000, (stall_ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

/* umtprd's Cancel waits in steps of usleep(1000) on its ep0 thread: a step counts only once the
 * MTP thread waits on the host (or is told to stop), so a busy disk does not use up the time. */
int usleep(useconds_t micros) {
    init();
    if (__atomic_load_n(&cancel_handling, __ATOMIC_SEQ_CST) &&
        __atomic_load_n(&ep0_known, __ATOMIC_SEQ_CST) &&
        pthread_equal(pthread_self(), ep0_thread)) {
        /* Bounded all the same, well past the host's own timeouts. */
        for (int waited = 0;
             waited < 120 * 1000 && !__atomic_load_n(&mtp_waiting, __ATOMIC_SEQ_CST) &&
             !__atomic_load_n(&link_stopping, __ATOMIC_SEQ_CST);
             ++waited)
            real_usleep(1000);
    }
    return real_usleep(micros);
}

/* umtprd's SIGUSR1 to the MTP thread is there to end the wait on the host it is in (its handler
 * does nothing), which is what this does: a wait just starting cannot miss it, and a signal that
 * came after the wait ended cannot end the next one, the wait for the next command, which umtprd
 * would take for a broken link. Outside a wait it changes nothing, as the signal would not. */
int pthread_kill(pthread_t thread, int signal) {
    init();
    if (signal == SIGUSR1 && __atomic_load_n(&mtp_known, __ATOMIC_SEQ_CST) &&
        pthread_equal(thread, mtp_thread)) {
        interrupt_mtp_wait();
        return 0;
    }
    return real_pthread_kill(thread, signal);
}

/* Dropping the link cancels the MTP thread, which could be anywhere, holding the responder's
 * locks. Instead every wait on the host ends (and nothing more reaches it): the thread finishes
 * its transaction, sees the link down and returns, which the responder joins. */
int pthread_cancel(pthread_t thread) {
    init();
    if (__atomic_load_n(&mtp_known, __ATOMIC_SEQ_CST) && pthread_equal(thread, mtp_thread)) {
        trace("link dropped: the MTP thread is told to stop");
        __atomic_store_n(&link_stopping, 1, __ATOMIC_SEQ_CST);
        const uint64_t one = 1;
        if (real_write(wake_fd, &one, sizeof one) < 0) {
        }
        return 0;
    }
    return real_pthread_cancel(thread);
}

static ssize_t stall(uint32_t seq) {
    setup_pending = 0;
    send_message(0, RIG_MSG_STALL, seq, NULL, 0);
    errno = EL2HLT;
    return -1;
}

static ssize_t ep0_read(void* buffer, size_t size) {
    static unsigned char message[RIG_MAX_PAYLOAD + sizeof(struct rig_header)];
    pthread_mutex_lock(&setup_lock);
    if (setup_pending) {
        const uint32_t seq = setup_seq;
        if (setup.bRequestType & USB_DIR_IN) {
            /* Reading in an IN request's data stage halts ep0, as FunctionFS does. */
            const ssize_t result = stall(seq);
            pthread_mutex_unlock(&setup_lock);
            return result;
        }
        setup_pending = 0;
        const size_t expected = setup.wLength;
        pthread_mutex_unlock(&setup_lock);
        size_t copied = 0;
        if (expected > 0) {
            for (;;) {
                const ssize_t got = receive(0, message, sizeof message);
                if (got < 0)
                    return -1;
                const struct rig_header* header = (const struct rig_header*)message;
                if (header->type != RIG_MSG_DATA || header->seq != seq)
                    continue;
                copied = (size_t)got - sizeof *header;
                if (copied > size)
                    copied = size;
                memcpy(buffer, message + sizeof *header, copied);
                break;
            }
        }
        pthread_mutex_lock(&setup_lock);
        ack_pending = 1;
        ack_seq = seq;
        pthread_mutex_unlock(&setup_lock);
        return (ssize_t)copied;
    }
    pthread_mutex_unlock(&setup_lock);
    send_deferred_ack();
    __atomic_store_n(&cancel_handling, 0, __ATOMIC_SEQ_CST);
    for (;;) {
        const ssize_t got = receive(0, message, sizeof message);
        if (got < 0) {
            trace("ep0 read: %s", strerror(errno));
            return -1;
        }
        const struct rig_header* header = (const struct rig_header*)message;
        if (header->type != RIG_MSG_EVENT ||
            (size_t)got < sizeof *header + sizeof(struct usb_functionfs_event))
            continue;
        struct usb_functionfs_event event;
        memcpy(&event, message + sizeof *header, sizeof event);
        const uint32_t event_seq = header->seq;
        if (size < sizeof event) {
            errno = EINVAL;
            return -1;
        }
        if (event.type == FUNCTIONFS_SETUP && event.u.setup.bRequestType == 0x21 &&
            event.u.setup.bRequest == 0x64) {
            if (!__atomic_exchange_n(&transaction_open, 0, __ATOMIC_SEQ_CST)) {
                trace("cancel with no transaction open: ignored");
                if (event.u.setup.wLength > 0) {
                    for (;;) {
                        const ssize_t data = receive(0, message, sizeof message);
                        if (data < 0)
                            return -1;
                        const struct rig_header* stage = (const struct rig_header*)message;
                        if (stage->type == RIG_MSG_DATA && stage->seq == event_seq)
                            break;
                    }
                }
                send_message(0, RIG_MSG_ACK, event_seq, NULL, 0);
                continue;
            }
            if (!ep0_known) {
                ep0_thread = pthread_self();
                __atomic_store_n(&ep0_known, 1, __ATOMIC_SEQ_CST);
            }
            __atomic_store_n(&cancel_handling, 1, __ATOMIC_SEQ_CST);
            arm_disk_stall();
            if (knobs.drop_partial_sends && command_code == OC_SEND_OBJECT && created_handle) {
                trace("cancelled SendObject of %08x: to be dropped", (unsigned)created_handle);
                __atomic_store_n(&drop_handle, created_handle, __ATOMIC_SEQ_CST);
            }
            if (__atomic_load_n(&data_done, __ATOMIC_SEQ_CST)) {
                trace("cancel after the data phase: taken here, the response withheld");
                __atomic_store_n(&response_withheld, 1, __ATOMIC_SEQ_CST);
                /* The response may be waiting for the host already. */
                interrupt_mtp_wait();
                if (event.u.setup.wLength > 0) {
                    for (;;) {
                        const ssize_t data = receive(0, message, sizeof message);
                        if (data < 0)
                            return -1;
                        const struct rig_header* stage = (const struct rig_header*)message;
                        if (stage->type == RIG_MSG_DATA && stage->seq == event_seq)
                            break;
                    }
                }
                send_message(0, RIG_MSG_ACK, event_seq, NULL, 0);
                continue;
            }
        }
        if (event.type == FUNCTIONFS_SETUP) {
            pthread_mutex_lock(&setup_lock);
            setup_pending = 1;
            setup_seq = event_seq;
            setup = event.u.setup;
            pthread_mutex_unlock(&setup_lock);
            trace("setup %02x %02x len %u", setup.bRequestType, setup.bRequest,
                  (unsigned)setup.wLength);
        } else {
            trace("event %u", (unsigned)event.type);
        }
        memcpy(buffer, &event, sizeof event);
        return sizeof event;
    }
}

static ssize_t ep0_write(const void* buffer, size_t size) {
    pthread_mutex_lock(&setup_lock);
    if (setup_pending) {
        const uint32_t seq = setup_seq;
        if (!(setup.bRequestType & USB_DIR_IN)) {
            const ssize_t result = stall(seq);
            pthread_mutex_unlock(&setup_lock);
            return result;
        }
        setup_pending = 0;
        size_t length = size;
        if (length > setup.wLength)
            length = setup.wLength;
        pthread_mutex_unlock(&setup_lock);
        if (send_message(0, RIG_MSG_DATA, seq, buffer, length) != 0)
            return -1;
        return (ssize_t)size;
    }
    pthread_mutex_unlock(&setup_lock);
    /* The descriptor and string blobs written at start-up, taken as the kernel would. */
    trace("ep0 write of %zu bytes outside a request", size);
    return (ssize_t)size;
}

/* An event: queued for the host's next poll of the interrupt pipe without waiting for it, as
 * a phone's event endpoint buffers them. umtprd writes events while holding the lock its MTP
 * thread needs, so a host that never polls (mtp-tools) would otherwise stall it for good. When
 * the queue is full the event is lost. */
static ssize_t event_write(const void* buffer, size_t size) {
    if (knobs.no_events)
        return (ssize_t)size; /* a phone that never speaks */
    struct endpoint* ep = &endpoints[3];
    struct rig_header header;
    memset(&header, 0, sizeof header);
    header.type = RIG_MSG_DATA;
    pthread_mutex_lock(&ep->lock);
    header.seq = ++ep->next_seq;
    pthread_mutex_unlock(&ep->lock);
    struct iovec parts[2] = {{&header, sizeof header}, {(void*)buffer, size}};
    struct msghdr message;
    memset(&message, 0, sizeof message);
    message.msg_iov = parts;
    message.msg_iovlen = size ? 2 : 1;
    for (;;) {
        if (sendmsg(base_fd(3), &message, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
            return (ssize_t)size;
        if (errno == EINTR)
            continue;
        errno = errno == EAGAIN ? ETIME : ESHUTDOWN;
        trace("event of %zu bytes lost: %s", size, strerror(errno));
        return -1;
    }
}

static void note_receiving(const char* path, int flags) {
    if (!knobs.drop_partial_sends || !(flags & O_CREAT) || !in_storage(path) ||
        command_code != OC_SEND_OBJECT)
        return;
    snprintf(receiving_path, sizeof receiving_path, "%s", path);
    FILE* note = fopen(receiving_note, "w");
    if (note) {
        fprintf(note, "%s\n", path);
        fclose(note);
    }
}

/* The data phase of a SendObject ended whole: nothing to drop. */
static void received(void) {
    if (receiving_path[0]) {
        receiving_path[0] = 0;
        real_unlink(receiving_note);
    }
}

/* umtprd numbers its storages 0xFFFF0001 on, in the order configured; Android numbers internal
 * storage 0x00010001 and a card 0x00020001. With a card the ids are translated both ways. */
#define OC_GET_STORAGE_IDS 0x1004
#define OPC_STORAGE_ID 0xDC01

static uint32_t to_host(uint32_t id) {
    if (!knobs.card)
        return id;
    if (id == 0xFFFF0001u)
        return knobs.card_first ? 0x00020001u : 0x00010001u;
    if (id == 0xFFFF0002u)
        return knobs.card_first ? 0x00010001u : 0x00020001u;
    return id;
}

static uint32_t to_device(uint32_t id) {
    if (!knobs.card)
        return id;
    if (id == 0x00010001u)
        return knobs.card_first ? 0xFFFF0002u : 0xFFFF0001u;
    if (id == 0x00020001u)
        return knobs.card_first ? 0xFFFF0001u : 0xFFFF0002u;
    return id;
}

static void translate_at(unsigned char* bytes, uint32_t (*map)(uint32_t)) {
    put_le32(bytes, map(le32(bytes)));
}

/* Storage ids the host names, in Android's numbering, for umtprd. */
static void translate_out(unsigned char* bytes, size_t size) {
    if (!knobs.card || size < 12 || le32(bytes) != size)
        return;
    const uint16_t code = (uint16_t)(bytes[6] | bytes[7] << 8);
    if (bytes[4] == 1 && size >= 16 &&
        (code == 0x1005 /* GetStorageInfo */ || code == 0x1006 /* GetNumObjects */ ||
         code == 0x1007 /* GetObjectHandles */ || code == OC_SEND_OBJECT_INFO))
        translate_at(bytes + 12, to_device);
    if (bytes[4] == 2 && code == OC_SEND_OBJECT_INFO && size >= 16)
        translate_at(bytes + 12, to_device);
}

/* The host's side of a transaction, for the knobs: its command, and the bytes of its data. */
static void note_out(const unsigned char* bytes, size_t size) {
    if (size >= 12 && size <= 32 && le32(bytes) == size && bytes[4] == 1 && bytes[5] == 0) {
        command_code = (uint16_t)(bytes[6] | bytes[7] << 8);
        command_param1 = size >= 16 ? le32(bytes + 12) : 0;
        command_param2 = size >= 20 ? le32(bytes + 16) : 0;
        command_out_bytes = 0;
        big_file_size = 0;
        return;
    }
    command_out_bytes += size;
}

/* Bytes one property value of this MTP data type takes at bytes, or 0 when unknown. */
static size_t value_size(uint16_t type, const unsigned char* bytes, size_t left) {
    if (type == 0xFFFF)
        return left >= 1 ? 1 + 2 * (size_t)bytes[0] : 0;
    const uint16_t base = type & 0x0FFF;
    const size_t one = base <= 2 ? 1 : base <= 4 ? 2 : base <= 6 ? 4 : base <= 8 ? 8 : 16;
    if (base == 0 || base > 0x000A)
        return 0;
    if (type & 0x4000)
        return left >= 4 ? 4 + one * le32(bytes) : 0;
    return one;
}

static uint64_t le64(const unsigned char* bytes) {
    return (uint64_t)le32(bytes) | (uint64_t)le32(bytes + 4) << 32;
}

static void put_le64(unsigned char* bytes, uint64_t value) {
    put_le32(bytes, (uint32_t)value);
    put_le32(bytes + 4, (uint32_t)(value >> 32));
}

static uint64_t shorter(uint64_t reported) {
    return reported > (uint64_t)knobs.short_by ? reported - (uint64_t)knobs.short_by : 0;
}

/* The object's size in a property list (GetObjectPropList), made shorter. */
static void shorten_prop_list(unsigned char* bytes, size_t size, uint32_t handle) {
    if (size < 16)
        return;
    const uint32_t count = le32(bytes + 12);
    size_t at = 16;
    for (uint32_t i = 0; i < count && at + 8 <= size; ++i) {
        const uint32_t object = le32(bytes + at);
        const uint16_t code = (uint16_t)(bytes[at + 4] | bytes[at + 5] << 8);
        const uint16_t type = (uint16_t)(bytes[at + 6] | bytes[at + 7] << 8);
        at += 8;
        const size_t length = value_size(type, bytes + at, size - at);
        if (length == 0 || at + length > size)
            return;
        if (object == handle && code == OPC_OBJECT_SIZE && type == 0x0008)
            put_le64(bytes + at, shorter(le64(bytes + at)));
        else if (object == handle && code == OPC_OBJECT_SIZE && type == 0x0006)
            put_le32(bytes + at, (uint32_t)shorter(le32(bytes + at)));
        at += length;
    }
}

/* DeviceInfo without some operations (the partial-object reads, the edit operations): each is
 * shown as GetDeviceInfo again. */
static int hidden_operation(uint16_t code) {
    if (knobs.whole_reads_only &&
        (code == OC_GET_PARTIAL_OBJECT || code == OC_GET_PARTIAL_OBJECT_64))
        return 1;
    if (knobs.no_property_values && code == OC_GET_OBJECT_PROP_VALUE)
        return 1;
    return knobs.no_edit_objects && (code == OC_SEND_PARTIAL_OBJECT || code == OC_TRUNCATE_OBJECT ||
                                     code == OC_BEGIN_EDIT_OBJECT || code == OC_END_EDIT_OBJECT);
}

static void hide_operations(unsigned char* bytes, size_t size) {
    size_t at = 12 + 2 + 4 + 2;
    if (at >= size)
        return;
    at += 1 + 2 * (size_t)bytes[at]; /* VendorExtensionDesc */
    at += 2;                         /* FunctionalMode */
    if (at + 4 > size)
        return;
    const uint32_t count = le32(bytes + at);
    at += 4;
    for (uint32_t i = 0; i < count && at + 2 <= size; ++i, at += 2) {
        const uint16_t code = (uint16_t)(bytes[at] | bytes[at + 1] << 8);
        if (hidden_operation(code)) {
            bytes[at] = OC_GET_DEVICE_INFO & 0xff;
            bytes[at + 1] = OC_GET_DEVICE_INFO >> 8;
        }
    }
    /* EventsSupported follows: each is shown as Undefined (0x4000). */
    if (!knobs.no_events || at + 4 > size)
        return;
    const uint32_t events = le32(bytes + at);
    at += 4;
    for (uint32_t i = 0; i < events && at + 2 <= size; ++i, at += 2) {
        bytes[at] = 0x00;
        bytes[at + 1] = 0x40;
    }
}

/* An ObjectInfo's file name, in ASCII ('?' for anything else), for the prefix knobs. */
static void object_name(const unsigned char* data, size_t size, char* name, size_t room) {
    const size_t at = 12 + 52;
    name[0] = 0;
    if (size <= at)
        return;
    const size_t chars = data[at];
    size_t out = 0;
    for (size_t i = 0; i + 1 < chars && at + 2 + 2 * i < size && out + 1 < room; ++i) {
        const unsigned code = data[at + 1 + 2 * i] | data[at + 2 + 2 * i] << 8;
        name[out++] = code < 128 ? (char)code : '?';
    }
    name[out] = 0;
}

static int starts_with(const char* text, const char* prefix) {
    return prefix[0] && strncmp(text, prefix, strlen(prefix)) == 0;
}

/* The phone's side: what the knobs change in its answers. Answers the bytes to send (buffer, or
 * a changed copy in *copy that the caller frees), or NULL to send nothing. */
/* Storage ids umtprd names, in Android's numbering, for the host. */
static void translate_in(unsigned char* bytes, size_t size) {
    const int type = bytes[4];
    const uint16_t code = (uint16_t)(bytes[6] | bytes[7] << 8);
    if (type == 3 && command_code == OC_SEND_OBJECT_INFO && size >= 16)
        translate_at(bytes + 12, to_host);
    if (type != 2)
        return;
    if (code == OC_GET_STORAGE_IDS && size >= 16) {
        const uint32_t count = le32(bytes + 12);
        for (uint32_t i = 0; i < count && 16 + 4 * (size_t)i + 4 <= size; ++i)
            translate_at(bytes + 16 + 4 * i, to_host);
    } else if (code == OC_GET_OBJECT_INFO && size >= 16) {
        translate_at(bytes + 12, to_host);
    } else if (code == OC_GET_OBJECT_PROP_VALUE && command_param2 == OPC_STORAGE_ID && size == 16) {
        translate_at(bytes + 12, to_host);
    } else if (code == OC_GET_OBJECT_PROP_LIST && size >= 16) {
        const uint32_t count = le32(bytes + 12);
        size_t at = 16;
        for (uint32_t i = 0; i < count && at + 8 <= size; ++i) {
            const uint16_t prop = (uint16_t)(bytes[at + 4] | bytes[at + 5] << 8);
            const uint16_t kind = (uint16_t)(bytes[at + 6] | bytes[at + 7] << 8);
            at += 8;
            const size_t length = value_size(kind, bytes + at, size - at);
            if (length == 0 || at + length > size)
                return;
            if (prop == OPC_STORAGE_ID && kind == 0x0006)
                translate_at(bytes + at, to_host);
            at += length;
        }
    }
}

/* The answer's bytes to change: a copy made once, whatever changes it. */
static unsigned char* own(unsigned char** copy, const unsigned char* bytes, size_t size) {
    if (!*copy) {
        *copy = malloc(size);
        memcpy(*copy, bytes, size);
    }
    return *copy;
}

static const void* answer(const void* buffer, size_t size, unsigned char** copy) {
    const unsigned char* bytes = buffer;
    *copy = NULL;
    if (size < 12 || le32(bytes) != size)
        return buffer;
    if (knobs.card) {
        translate_in(own(copy, bytes, size), size);
        bytes = *copy;
        buffer = *copy;
    }
    const int type = bytes[4];
    const uint16_t code = (uint16_t)(bytes[6] | bytes[7] << 8);
    if (type == 3) {
        if (command_code == OC_SEND_OBJECT_INFO && code == RC_OK && size >= 24) {
            created_handle = le32(bytes + 20);
            created_info_reads = 0;
        }
        /* umtprd ends a data phase at any short packet, also the last of a link that went. */
        if (command_code == OC_SEND_OBJECT && !receive_broken &&
            (phase_length == 0xFFFFFFFFu || phase_read >= phase_length))
            received();
        if (command_code == OC_SEND_OBJECT && knobs.finish_ms_per_mib > 0) {
            /* The phone scans the new file before it answers. */
            const uint64_t mib = command_out_bytes / (1024 * 1024);
            const long ms = knobs.finish_ms_per_mib * (long)(mib > 0 ? mib : 1);
            trace("finishing SendObject of %llu bytes for %ld ms",
                  (unsigned long long)command_out_bytes, ms);
            struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
            while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
            }
        }
        if (failed_response) {
            own(copy, bytes, size);
            (*copy)[6] = (unsigned char)(failed_response & 0xff);
            (*copy)[7] = (unsigned char)(failed_response >> 8);
            failed_response = 0;
            return *copy;
        }
        return buffer;
    }
    if (type == 2 && knobs.hang_at_packet_end && size % 512 == 0 &&
        (code == OC_GET_PARTIAL_OBJECT || code == OC_GET_PARTIAL_OBJECT_64)) {
        /* Samsung's responder: the reply is never sent, until the phone is replugged. */
        trace("partial read of %zu bytes ends on a packet: hanging", size);
        for (;;)
            pause();
    }
    if (type == 2 && code == OC_GET_DEVICE_INFO &&
        (knobs.whole_reads_only || knobs.no_edit_objects || knobs.no_property_values ||
         knobs.no_events)) {
        own(copy, bytes, size);
        hide_operations(*copy, size);
        return *copy;
    }
    const int created = command_param1 != 0 && command_param1 == created_handle;
    if (type == 2 && code == OC_GET_OBJECT_PROP_VALUE && created && knobs.short_by > 0 &&
        command_param2 == OPC_OBJECT_SIZE && (size == 12 + 8 || size == 12 + 4)) {
        own(copy, bytes, size);
        if (size == 12 + 8)
            put_le64(*copy + 12, shorter(le64(bytes + 12)));
        else
            put_le32(*copy + 12, (uint32_t)shorter(le32(bytes + 12)));
        return *copy;
    }
    if (type == 2 && code == OC_GET_OBJECT_PROP_LIST && knobs.short_by > 0) {
        own(copy, bytes, size);
        shorten_prop_list(*copy, size, created_handle);
        return *copy;
    }
    if (type != 2 || code != OC_GET_OBJECT_INFO || size < 12 + 52)
        return buffer;
    char name[256];
    object_name(bytes, size, name, sizeof name);
    /* The phone drops the new object just after the host first read it back. */
    const int dropped = created && knobs.unconfirmed && ++created_info_reads > 1;
    if (dropped || starts_with(name, knobs.vanishing)) {
        trace("object info of %08x (%s) withheld", (unsigned)command_param1, name);
        failed_response = RC_INVALID_OBJECT_HANDLE;
        return NULL;
    }
    if (created && knobs.short_by > 0) {
        own(copy, bytes, size);
        put_le32(*copy + 12 + 8, (uint32_t)shorter(le32(bytes + 12 + 8)));
        return *copy;
    }
    if (big_file_size != 0 && !knobs.low_sizes && le32(bytes + 12 + 8) == (uint32_t)big_file_size) {
        own(copy, bytes, size);
        put_le32(*copy + 12 + 8, 0xFFFFFFFFu);
        return *copy;
    }
    return buffer;
}

/* One IN transfer: split into messages at packet boundaries, each acknowledged by the host. */
static ssize_t in_transfer(struct endpoint* ep, int endpoint, const void* buffer, size_t size);

static ssize_t in_write(int endpoint, const void* buffer, size_t size) {
    struct endpoint* ep = &endpoints[endpoint];
    if (endpoint == 3)
        return event_write(buffer, size);
    if (swallow_response && is_container(buffer, size, 3)) {
        swallow_response = 0;
        trace("response %02x%02x to the rig's own delete kept from the host",
              ((const unsigned char*)buffer)[7], ((const unsigned char*)buffer)[6]);
        return (ssize_t)size;
    }
    const int response = is_container(buffer, size, 3);
    if (response && __atomic_exchange_n(&response_withheld, 0, __ATOMIC_SEQ_CST)) {
        trace("response to a transaction cancelled after its data kept from the host");
        __atomic_store_n(&transaction_open, 0, __ATOMIC_SEQ_CST);
        return (ssize_t)size;
    }
    const unsigned char* bytes = buffer;
    if (!response && in_sent >= in_length && size >= 12 && bytes[4] == 2 && bytes[5] == 0) {
        in_length = le32(bytes);
        in_sent = 0;
    }
    unsigned char* changed = NULL;
    const size_t asked = size;
    buffer = answer(buffer, size, &changed);
    if (!buffer)
        return (ssize_t)size;
    const ssize_t written = in_transfer(ep, endpoint, buffer, size);
    free(changed);
    if (written < 0 && response && __atomic_exchange_n(&response_withheld, 0, __ATOMIC_SEQ_CST)) {
        trace("response to a transaction cancelled after its data withdrawn");
        return (ssize_t)asked;
    }
    if (written >= 0 && !response && in_length > 0) {
        in_sent += asked;
        if (in_sent >= in_length)
            __atomic_store_n(&data_done, 1, __ATOMIC_SEQ_CST);
    }
    return written < 0 ? written : (ssize_t)asked;
}

static ssize_t in_transfer(struct endpoint* ep, int endpoint, const void* buffer, size_t size) {
    static __thread unsigned char message[256];
    const size_t limit = RIG_MAX_PAYLOAD - RIG_MAX_PAYLOAD % (size_t)packet_size;
    size_t sent = 0;
    if (is_container(buffer, size, 3))
        __atomic_store_n(&transaction_open, 0, __ATOMIC_SEQ_CST);
    pthread_mutex_lock(&ep->lock);
    do {
        size_t chunk = size - sent;
        if (chunk > limit)
            chunk = limit;
        const uint32_t seq = ++ep->next_seq;
        if (send_message(endpoint, RIG_MSG_DATA, seq, (const unsigned char*)buffer + sent, chunk) !=
            0) {
            pthread_mutex_unlock(&ep->lock);
            return -1;
        }
        for (;;) {
            const ssize_t got = receive(endpoint, message, sizeof message);
            if (got < 0) {
                const int error = errno;
                if (error == EINTR)
                    send_message(endpoint, RIG_MSG_WITHDRAW, seq, NULL, 0);
                pthread_mutex_unlock(&ep->lock);
                trace("ep%d write interrupted: %s", endpoint, strerror(error));
                errno = error;
                return -1;
            }
            const struct rig_header* header = (const struct rig_header*)message;
            if (header->type == RIG_MSG_ACK && header->seq == seq)
                break;
        }
        sent += chunk;
    } while (sent < size);
    pthread_mutex_unlock(&ep->lock);
    trace("ep%d wrote %zu", endpoint, size);
    return (ssize_t)size;
}

/* umtprd hangs for good on GetObjectHandles for all storages (0xFFFFFFFF): the interposer
 * answers Invalid_StorageID itself, as a phone refuses what it cannot serve. */
static int all_storages_listing(const unsigned char* bytes, size_t size) {
    if (size < 16 || le32(bytes) != size || bytes[4] != 1 || bytes[5] != 0 || bytes[6] != 0x07 ||
        bytes[7] != 0x10 || le32(bytes + 12) != 0xFFFFFFFFu)
        return 0;
    unsigned char response[12];
    put_le32(response, 12);
    response[4] = 3;
    response[5] = 0;
    response[6] = 0x08; /* Invalid_StorageID, 0x2008 */
    response[7] = 0x20;
    memcpy(response + 8, bytes + 8, 4);
    trace("GetObjectHandles for all storages refused");
    in_transfer(&endpoints[1], 1, response, sizeof response);
    return 1;
}

/* One OUT transfer: the host's messages concatenated until a short packet, a ZLP or a full
 * buffer; the host's write completes once all of it has been read. */
/* The rig's own DeleteObject for a cancelled send, read by umtprd as if the host had sent it. */
static ssize_t inject_delete(void* buffer, size_t size) {
    const uint32_t handle = __atomic_exchange_n(&drop_handle, 0, __ATOMIC_SEQ_CST);
    if (size < 20)
        return -1;
    unsigned char* bytes = buffer;
    put_le32(bytes, 20);
    bytes[4] = 1;
    bytes[5] = 0;
    bytes[6] = OC_DELETE_OBJECT & 0xff;
    bytes[7] = OC_DELETE_OBJECT >> 8;
    put_le32(bytes + 8, 0xFFFFFFF0u);
    put_le32(bytes + 12, handle);
    put_le32(bytes + 16, 0);
    swallow_response = 1;
    receiving_path[0] = 0;
    real_unlink(receiving_note);
    trace("dropping %08x after its cancelled SendObject", (unsigned)handle);
    return 20;
}

/* umtprd's inotify thread takes the news of a file created (IN_CREATE) under the database lock
 * that the MTP thread holds for a whole SendObject, so it may deal with it only after the rig's
 * delete of a dropped send; by then the file is gone, umtprd makes an object of it all the same,
 * from a file status it never read (a nameless stray). A phone's store does not hear of its own
 * files late: the delete waits until the inotify thread has dealt with all news so far. */
static void settle_inotify(void) {
    if (inotify_fd < 0)
        return;
    for (int waited = 0; waited < 10 * 1000; ++waited) {
        int queued = 0;
        if (__atomic_load_n(&inotify_reading, __ATOMIC_SEQ_CST) &&
            real_ioctl(inotify_fd, FIONREAD, &queued) == 0 && queued == 0)
            return;
        real_usleep(1000);
    }
    trace("inotify news still pending before the drop");
}

static int sendobject_data(const unsigned char* bytes, size_t size) {
    return size >= 12 && bytes[4] == 2 && bytes[5] == 0 &&
           (uint16_t)(bytes[6] | bytes[7] << 8) == OC_SEND_OBJECT;
}

/* Whether this read starts with a command rather than going on with a data phase. */
static int between_commands(void) {
    return !receiving && __atomic_load_n(&drop_handle, __ATOMIC_SEQ_CST) != 0;
}

static ssize_t out_read(int endpoint, void* buffer, size_t size) {
    struct endpoint* ep = &endpoints[endpoint];
    const size_t header_size = sizeof(struct rig_header);
    size_t got = 0;
    pthread_mutex_lock(&ep->lock);
    for (;;) {
        if (got == size && size > 0)
            break;
        if (got == 0 && endpoint == 2 && between_commands()) {
            pthread_mutex_unlock(&ep->lock);
            settle_inotify();
            return inject_delete(buffer, size);
        }
        if (!ep->has_pending) {
            const ssize_t received = receive(endpoint, ep->pending, RIG_MAX_PAYLOAD + header_size);
            if (received < 0) {
                /* FunctionFS would drop what has arrived and answer EINTR, which umtprd takes
                 * for a broken link; a cancelled SendObject goes on with a short transfer. */
                const int error = errno;
                pthread_mutex_unlock(&ep->lock);
                trace("ep%d read interrupted after %zu bytes: %s", endpoint, got, strerror(error));
                if (receiving && error != EINTR) {
                    receive_broken = 1;
                    if (knobs.drop_partial_sends && receiving_path[0] &&
                        real_unlink(receiving_path) == 0)
                        trace("dropped %s: the link went while it arrived", receiving_path);
                }
                receiving = 0;
                if (got > 0 && error == EINTR)
                    return (ssize_t)got;
                errno = error;
                return -1;
            }
            const struct rig_header* header = (const struct rig_header*)ep->pending;
            if (header->type != RIG_MSG_DATA)
                continue;
            ep->has_pending = 1;
            ep->pending_seq = header->seq;
            ep->pending_len = (size_t)received - header_size;
            ep->pending_off = 0;
        }
        size_t take = ep->pending_len - ep->pending_off;
        if (take > size - got)
            take = size - got;
        memcpy((unsigned char*)buffer + got, ep->pending + header_size + ep->pending_off, take);
        got += take;
        ep->pending_off += take;
        if (ep->pending_off == ep->pending_len) {
            const int short_packet =
                ep->pending_len == 0 || ep->pending_len % (size_t)packet_size != 0;
            ep->has_pending = 0;
            send_message(endpoint, RIG_MSG_ACK, ep->pending_seq, NULL, 0);
            if (short_packet)
                break;
        }
        if (size == 0)
            break;
    }
    pthread_mutex_unlock(&ep->lock);
    trace("ep%d read %zu of %zu", endpoint, got, size);
    if (endpoint == 2) {
        /* umtprd reads a data phase until a read comes back short. */
        if (sendobject_data(buffer, got)) {
            receiving = got == size;
            receive_broken = 0;
            phase_length = le32(buffer);
            phase_read = got;
        } else if (receiving) {
            receiving = got == size;
            phase_read += got;
        }
        /* A data phase read whole: one that ends short, or the end of a SendObject. */
        if (got >= 12 && ((const unsigned char*)buffer)[4] == 2 && got < size)
            __atomic_store_n(&data_done, 1, __ATOMIC_SEQ_CST);
        else if (command_code == OC_SEND_OBJECT && phase_length && !receiving && !receive_broken &&
                 phase_read > 0)
            __atomic_store_n(&data_done, 1, __ATOMIC_SEQ_CST);
    }
    if (all_storages_listing(buffer, got))
        return out_read(endpoint, buffer, size);
    translate_out(buffer, got);
    note_out(buffer, got);
    if (is_container(buffer, got, 1)) {
        __atomic_store_n(&data_done, 0, __ATOMIC_SEQ_CST);
        __atomic_store_n(&response_withheld, 0, __ATOMIC_SEQ_CST);
        in_length = in_sent = 0;
        __atomic_store_n(&transaction_open, 1, __ATOMIC_SEQ_CST);
    }
    return (ssize_t)got;
}

ssize_t read(int fd, void* buffer, size_t size) {
    init();
    switch (endpoint_of(fd)) {
    case 0:
        return ep0_read(buffer, size);
    case 2:
        return out_read(2, buffer, size);
    case 1:
    case 3:
        errno = EINVAL;
        return -1;
    default:
        if (fd >= 0 && fd == inotify_fd)
            return inotify_read(fd, buffer, size);
        return real_read(fd, buffer, size);
    }
}

ssize_t write(int fd, const void* buffer, size_t size) {
    init();
    switch (endpoint_of(fd)) {
    case 0:
        return ep0_write(buffer, size);
    case 1:
    case 3:
        return in_write(endpoint_of(fd), buffer, size);
    case 2:
        errno = EINVAL;
        return -1;
    default:
        disk_stall(fd);
        return real_write(fd, buffer, size);
    }
}

int ioctl(int fd, unsigned long request, ...) {
    init();
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    const int endpoint = endpoint_of(fd);
    if (endpoint < 0)
        return real_ioctl(fd, request, argument);
    trace("ioctl ep%d 0x%lx", endpoint, request);
    switch (request) {
    case FUNCTIONFS_ENDPOINT_REVMAP:
        return endpoint == 2 ? 0x02 : 0x80 | endpoint;
    case FUNCTIONFS_INTERFACE_REVMAP:
        return 0;
    case FUNCTIONFS_FIFO_STATUS:
    case FUNCTIONFS_FIFO_FLUSH:
    case FUNCTIONFS_CLEAR_HALT:
    default:
        return 0;
    }
}

int select(int count, fd_set* readable, fd_set* writable, fd_set* failed, struct timeval* timeout) {
    init();
    send_deferred_ack();
    __atomic_store_n(&cancel_handling, 0, __ATOMIC_SEQ_CST);
    return real_select(count, readable, writable, failed, timeout);
}

/* umtprd keys its -cmd: queue on its own binary: give each phone its own key instead. */
key_t ftok(const char* path, int id) {
    init();
    if (message_key)
        return (key_t)message_key;
    return real_ftok(path, id);
}

/* The -cmd: thread asks for its next command only once it has carried out the last one: that is
 * when the count of commands done goes into this responder's pid file, which unlock() waits on. */
ssize_t msgrcv(int queue, void* message, size_t size, long type, int flags) {
    init();
    static int received = -1;
    if (received >= 0 && ffs_dir[0]) {
        char path[4200];
        const char* slash = strrchr(ffs_dir, '/');
        const int phone_dir = slash ? (int)(slash - ffs_dir) : 0;
        snprintf(path, sizeof path, "%.*s/pids/%d", phone_dir, ffs_dir, (int)getpid());
        FILE* file = fopen(path, "w");
        if (file) {
            fprintf(file, "%d\n", received);
            fclose(file);
        }
    }
    const ssize_t got = real_msgrcv(queue, message, size, type, flags);
    if (got >= 0 && ffs_dir[0])
        received = received < 0 ? 1 : received + 1;
    return got;
}
