/*
 * Opens files for TFileStream on POSIX systems. Reading goes through a non-blocking open and an
 * fstat check, so only regular files reach fdopen. Create and read-write modes use fopen directly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/files/Streams.h"

namespace quirn {

namespace {

// Opened without blocking (a FIFO would wait for a writer) and checked
// before anything is read.
std::FILE* OpenRegularForReading(const std::string& fileName, bool& notRegular) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        notRegular = true;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

}  // namespace

std::FILE* TFileStream::OpenFile(const std::string& fileName, TFileMode mode, bool& notRegular) {
    if (mode == TFileMode::fmOpenRead) return OpenRegularForReading(fileName, notRegular);
    // fmOpenReadWrite maps to r+b, which fails when the file does not exist. fmCreate truncates
    // the file.
    return std::fopen(fileName.c_str(), mode == TFileMode::fmCreate ? "wb" : "r+b");
}

std::int64_t TFileStream::SeekFile(std::FILE* file, std::int64_t offset, int whence) {
    if (::fseeko(file, offset, whence) != 0) return -1;
    return ::ftello(file);
}

}  // namespace quirn
