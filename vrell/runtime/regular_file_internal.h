// Internal: opening a file that the loaders may read. Only regular files are
// read: a named pipe without a writer would block the open (and a read from a
// device or a pipe might never end), so the path is opened without blocking
// and anything but a regular file is refused.
#pragma once

namespace vrell {

// Why open_regular_file gave no descriptor.
enum RegularFileError : int {
    REGULAR_FILE_OK = 0,
    REGULAR_FILE_MISSING = 1,      // no such file (or a path component is not a folder)
    REGULAR_FILE_UNREADABLE = 2,   // it exists but cannot be opened for reading
    REGULAR_FILE_NOT_REGULAR = 3,  // a folder, named pipe, device or socket
};

// A read-only, close-on-exec descriptor of the regular file at path, or -1
// with *why set (and *error, when not null, to the errno of a failed open).
int open_regular_file(const char* path, RegularFileError* why, int* error);

}  // namespace vrell
