/*
 * The Windows path queries convert the UTF-8 name to UTF-16 and read the path's attributes;
 * INVALID_FILE_ATTRIBUTES means neither a file nor a directory. The file also converts text in the
 * system's ANSI code page to UTF-8 by way of UTF-16.
 */
#include <windows.h>

#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

char PathDelimiter() { return '\\'; }

bool FileExists(const std::string& fileName) {
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(fileName).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string AnsiToUtf8(std::string_view text) {
    // Empty text returns at once, since a zero-length input makes MultiByteToWideChar fail instead
    // of returning an empty result.
    if (text.empty()) return {};
    // The first call has no output buffer, so it only measures: it returns the number of UTF-16
    // units the text needs, and that sizes wide for the second call.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return WideToUtf8(wide);
}

}  // namespace quirn
