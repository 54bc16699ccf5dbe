// Whole reads and writes on a POSIX file descriptor: the calls go on after
// a signal interrupts them and after a part is done, until every byte has
// moved, the descriptor ends or an error comes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quirn {

// False when the descriptor fails before every byte is written.
inline bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// False when the descriptor ends or fails before size bytes are read.
inline bool ReadAll(int fd, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace quirn
