#include <vrell/runtime/regular_file_internal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vrell {

int open_regular_file(const char* path, RegularFileError* why, int* error) {
    RegularFileError reason = REGULAR_FILE_OK;
    int code = 0;
    int fd = -1;
    if (path == nullptr) {
        reason = REGULAR_FILE_MISSING;
        code = ENOENT;
    } else {
        // O_NONBLOCK: opening a named pipe that has no writer returns at once
        // instead of waiting for one; it changes nothing for a regular file.
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            code = errno;
            reason = (code == ENOENT || code == ENOTDIR) ? REGULAR_FILE_MISSING : REGULAR_FILE_UNREADABLE;
            // A socket cannot be opened at all (ENXIO), nor can some devices:
            // what the path names says more than the failed open.
            struct stat st {};
            if (reason == REGULAR_FILE_UNREADABLE && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode))
                reason = REGULAR_FILE_NOT_REGULAR;
        } else {
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                code = errno;
                reason = REGULAR_FILE_UNREADABLE;
            } else if (!S_ISREG(st.st_mode)) {
                reason = REGULAR_FILE_NOT_REGULAR;
            }
            if (reason != REGULAR_FILE_OK) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    if (why != nullptr) *why = reason;
    if (error != nullptr) *error = code;
    return fd;
}

}  // namespace vrell
