#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

#include "platform/IniFile.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int get() const { return FFd; }
    // Closes now, reporting whether the data reached the file.
    bool Close() { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a new, unique file beside path; returns its descriptor (or -1).
int CreateTemporary(const std::string& path, std::string& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".tmp" + IntToHex(random(), 8);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

// Bare names are ordinary relative paths here: there is no shared system
// folder for profile files that every user may write.
std::string TIniFile::ResolvePath(const std::string& fileName) { return fileName; }

const char* TIniFile::NativeLineBreak() { return "\n"; }

TIniFile::TLoadResult TIniFile::LoadFile(const std::string& path, std::string& contents) {
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return errno == ENOENT || errno == ENOTDIR ? TLoadResult::lrMissing : TLoadResult::lrUnreadable;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return TLoadResult::lrUnreadable;
    contents.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return TLoadResult::lrUnreadable;
        if (n == 0) return TLoadResult::lrLoaded;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
}

bool TIniFile::ReplaceContents(const std::string& path, const std::string& contents) {
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return false;
    std::string temporary;
    TFileDescriptor file(CreateTemporary(path, temporary));
    if (file.get() < 0) return false;
    // The new file keeps the old one's permissions; a first file gets the
    // usual ones (0666 less the umask) from open().
    bool written = (!exists || ::fchmod(file.get(), old.st_mode & 07777) == 0) && WriteAll(file.get(), contents) &&
                   ::fsync(file.get()) == 0;
    written = file.Close() && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace quirn
