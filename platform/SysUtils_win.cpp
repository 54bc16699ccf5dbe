/*
 * Windows forms of the system queries. Paths go to the wide API as UTF-16 and results come back as
 * UTF-8, while AnsiToUtf8 goes from the ANSI code page through UTF-16.
 */
#include <windows.h>

#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

char PathDelimiter() { return '\\'; }

std::string ExeFileName() {
    // Grow the buffer until the whole path fits: a cut-off result is not
    // always terminated.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A length equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call repeats. Zero means failure.
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return WideToUtf8(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const std::string& fileName) {
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(fileName).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string AnsiToUtf8(std::string_view text) {
    if (text.empty()) return {};
    // The first call measures the UTF-16 length; the second fills a buffer of exactly that size.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return WideToUtf8(wide);
}

int GetLastOSError() { return static_cast<int>(::GetLastError()); }

std::string SysErrorMessage(int code) {
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? WideToUtf8(text) : std::string();
    if (text) ::LocalFree(text);
    // Trailing line breaks, blanks and periods are dropped. A text ending in ".\r\n" for code 5
    // becomes that text without them, followed by " (Windows error 5)". No text at all gives just
    // "Windows error 5".
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    const std::string number = "Windows error " + std::to_string(code);
    return message.empty() ? number : message + " (" + number + ")";
}

}  // namespace quirn
