/*
 * Gives TIniFile its POSIX side: file names stay as given, new lines end in LF, and a file is read
 * whole through a descriptor, up to MaxFileSize.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/IniFile.h"
#include "platform/OwnedHandle.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

struct TDescriptorTraits {
    static int Empty() { return -1; }
    static void Close(int fd) { ::close(fd); }
};
using TFileDescriptor = TOwnedHandle<int, TDescriptorTraits>;

}  // namespace

// Bare names are ordinary relative paths here: there is no shared system
// folder for profile files that every user may write.
std::string TIniFile::ResolvePath(const std::string& fileName) { return fileName; }

const char* TIniFile::NativeLineBreak() { return "\n"; }

TIniFile::TLoadResult TIniFile::LoadFile(const std::string& path, std::string& contents) {
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Only a missing file or a missing folder on the path counts as absent, so that a write may
    // create it; any other failure, a denied permission for one, is unreadable and stops writes.
    if (!file) return errno == ENOENT || errno == ENOTDIR ? TLoadResult::lrMissing : TLoadResult::lrUnreadable;
    struct stat st {};
    // A folder or device at the path is unreadable, not missing.
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return TLoadResult::lrUnreadable;
    contents.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return TLoadResult::lrUnreadable;
        if (n == 0) return TLoadResult::lrLoaded;
        contents.append(buffer, static_cast<std::size_t>(n));
        if (contents.size() > MaxFileSize) return TLoadResult::lrUnreadable;
    }
}

}  // namespace quirn
