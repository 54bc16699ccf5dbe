/*
 * Opens files for TFileStream on Windows by converting the UTF-8 name for _wfopen, and seeks with
 * the 64-bit _fseeki64 and _ftelli64. The type check runs after the open succeeds, so a pipe or
 * device is opened and then closed.
 */
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "platform/files/Streams.h"
#include "platform/Text.h"

namespace quirn {

std::FILE* TFileStream::OpenFile(const std::string& fileName, TFileMode mode, bool& notRegular) {
    const wchar_t* how = mode == TFileMode::fmOpenRead ? L"rb" : mode == TFileMode::fmCreate ? L"wb" : L"r+b";
    std::FILE* file = ::_wfopen(Utf8ToWide(fileName).c_str(), how);
    // A pipe or a device (NUL, CON, COM1) is no picture file.
    if (file && mode == TFileMode::fmOpenRead &&
        ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)))) != FILE_TYPE_DISK) {
        notRegular = true;
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::int64_t TFileStream::SeekFile(std::FILE* file, std::int64_t offset, int whence) {
    if (::_fseeki64(file, offset, whence) != 0) return -1;
    return ::_ftelli64(file);
}

}  // namespace quirn
