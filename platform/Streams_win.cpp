/*
 * Windows form of TFileStream's file access: the UTF-8 name becomes UTF-16 for _wfopen, and seeks
 * use the 64-bit _fseeki64 and _ftelli64.
 */
#include <cstdio>

#include "platform/Streams.h"
#include "platform/Text.h"

namespace quirn {

std::FILE* TFileStream::OpenFile(const std::string& fileName, TFileMode mode) {
    const wchar_t* how = mode == TFileMode::fmOpenRead ? L"rb" : mode == TFileMode::fmCreate ? L"wb" : L"r+b";
    return ::_wfopen(Utf8ToWide(fileName).c_str(), how);
}

std::int64_t TFileStream::SeekFile(std::FILE* file, std::int64_t offset, int whence) {
    // Returns the new position, or -1 when the seek fails.
    if (::_fseeki64(file, offset, whence) != 0) return -1;
    return ::_ftelli64(file);
}

}  // namespace quirn
