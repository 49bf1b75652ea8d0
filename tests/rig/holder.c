/* A program that holds a virtual phone, as a desktop MTP service or another MTP tool does: it keeps
 * the phone's device node open (with a shared lock, which the stand-in's claim sees as BUSY) and
 * lets go when the node goes, as the real services do when the device re-enumerates.
 *   holder NODE READY   (READY is created once the node is held)
 * The rig copies this program under the name it should show. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Left behind by a test that died, it still ends. */
#define LIFETIME_SECONDS 600

static int sameNode(const char* path, const struct stat* held) {
    struct stat now;
    return stat(path, &now) == 0 && now.st_ino == held->st_ino && now.st_dev == held->st_dev;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: holder NODE READY\n");
        return 2;
    }
    const char* node = argv[1];
    const int fd = open(node, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_SH) != 0) {
        perror(node);
        return 1;
    }
    struct stat held;
    if (fstat(fd, &held) != 0)
        return 1;

    char* folder = strdup(node);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0)
        inotify_add_watch(watch, dirname(folder), IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF);
    free(folder);

    const int ready = open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (ready < 0)
        return 1;
    close(ready);

    const time_t end = time(NULL) + LIFETIME_SECONDS;
    while (sameNode(node, &held) && time(NULL) < end) {
        struct pollfd wait = {watch, POLLIN, 0};
        /* The timeout also covers a folder removed with everything in it. */
        if (poll(&wait, watch >= 0 ? 1 : 0, 100) > 0) {
            char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
        }
    }
    return 0;
}
