/*
 * Gives TIniFile its Windows side: bare file names go into the Windows directory, new lines end in
 * CR LF, and a file is read whole with shared access, up to MaxFileSize.
 */
#include <windows.h>

#include "platform/Handles_win.h"
#include "platform/files/IniFile.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

// A bare file name lives in the Windows directory, as the system's profile
// file functions place it.
std::string TIniFile::ResolvePath(const std::string& fileName) {
    // A backslash, slash or drive colon anywhere makes the name a path, used as given.
    if (fileName.find_first_of("\\/:") != std::string::npos) return fileName;
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH);
    // A failed call, or a directory name that does not fit the buffer, leaves the bare name
    // relative to the current directory.
    if (length == 0 || length >= MAX_PATH) return fileName;
    return IncludeTrailingPathDelimiter(WideToUtf8(std::wstring_view(folder, length))) + fileName;
}

const char* TIniFile::NativeLineBreak() { return "\r\n"; }

TIniFile::TLoadResult TIniFile::LoadFile(const std::string& path, std::string& contents) {
    // Other readers and writers, and a rename or delete of the file, are allowed while it is read,
    // so this read does not block a concurrent replacement.
    TFileHandle file(::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TLoadResult::lrMissing
                                                                              : TLoadResult::lrUnreadable;
    }
    contents.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return TLoadResult::lrUnreadable;
        if (read == 0) return TLoadResult::lrLoaded;
        contents.append(buffer, read);
        if (contents.size() > MaxFileSize) return TLoadResult::lrUnreadable;
    }
}

}  // namespace quirn
