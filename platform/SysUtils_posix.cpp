/*
 * POSIX forms of the system queries: the program path comes from /proc/self/exe, and existence
 * comes from stat.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/SysUtils.h"

namespace quirn {

char PathDelimiter() { return '/'; }

std::string ExeFileName() {
    std::vector<char> buffer(4096);
    // readlink adds no terminator, so the returned length bounds the string; on failure the path
    // is empty.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

bool FileExists(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int GetLastOSError() { return errno; }

std::string SysErrorMessage(int code) { return std::strerror(code); }

}  // namespace quirn
