/*
 * Opens and positions TFileStream files through stdio with 64-bit offsets.
 */
#include <cstdio>

#include "platform/Streams.h"

namespace quirn {

std::FILE* TFileStream::OpenFile(const std::string& fileName, TFileMode mode) {
    // fmOpenRead reads, fmCreate creates or truncates, and any other mode opens an existing file
    // for reading and writing.
    const char* how = mode == TFileMode::fmOpenRead ? "rb" : mode == TFileMode::fmCreate ? "wb" : "r+b";
    return std::fopen(fileName.c_str(), how);
}

std::int64_t TFileStream::SeekFile(std::FILE* file, std::int64_t offset, int whence) {
    if (::fseeko(file, offset, whence) != 0) return -1;
    return ::ftello(file);
}

}  // namespace quirn
