/*
 * Answers, through stat(), whether a path names a file or a directory; a path that stat() cannot
 * read counts as neither.
 */
#include <sys/stat.h>

#include "platform/SysUtils.h"

namespace quirn {

char PathDelimiter() { return '/'; }

bool FileExists(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quirn
