#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "platform/Descriptors_posix.h"
#include "platform/files/ReplaceFile.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

// The temporary files that SIGINT or SIGTERM removes on the way out. The
// handler only reads slots marked ready, so no lock is needed; a name too
// long for a slot, or a slot table that is full, goes unremoved.
struct TSlot {
    std::atomic<int> State{0};  // 0 free, 1 being filled, 2 ready
    char Name[PATH_MAX];
};
TSlot Slots[64];
struct sigaction PreviousInt, PreviousTerm;

extern "C" void RemoveTemporaries(int signalNumber) {
    for (TSlot& slot : Slots)
        if (slot.State.load() == 2) ::unlink(slot.Name);
    // The signal is blocked while this runs: raised again, it ends the
    // program the way it would have without this handler.
    ::sigaction(signalNumber, signalNumber == SIGINT ? &PreviousInt : &PreviousTerm, nullptr);
    ::raise(signalNumber);
}

void InstallHandler(int signalNumber, struct sigaction& previous) {
    ::sigaction(signalNumber, nullptr, &previous);
    // A program that ignores the signal goes on running: its files stay.
    if (previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaries;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

int RegisterTemporary(const std::string& name) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        InstallHandler(SIGINT, PreviousInt);
        InstallHandler(SIGTERM, PreviousTerm);
    });
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < static_cast<int>(std::size(Slots)); ++i) {
        int expected = 0;
        if (!Slots[i].State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(Slots[i].Name, name.c_str(), name.size() + 1);
        Slots[i].State.store(2);
        return i;
    }
    return -1;
}

void UnregisterTemporary(int slot) {
    if (slot >= 0) Slots[slot].State.store(0);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes a finished rename durable: the folder's entry is written too.
void SyncFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void TReplacementFile::TFileTraits::Close(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

std::string TReplacementFile::ResolveTarget(const std::string& target) {
    std::string path = target;
    for (int depth = 0; depth < 40; ++depth) {  // the system's own limit on link chains
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return path;
        link.resize(static_cast<std::size_t>(length));
        path = link[0] == '/' ? link : FolderOf(path) + link;
    }
    return path;
}

void TReplacementFile::CreateTemporary(const std::string& path) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = FolderOf(path) + "~quirn" + IntToHex(random(), 8) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FHandle.reset(fd);
            FTemporary = name;
            FSlot = RegisterTemporary(name);
            return;
        }
        if (errno != EEXIST) return;
    }
}

bool TReplacementFile::WriteToFile(const std::uint8_t* data, std::size_t count) {
    return WriteAll(static_cast<int>(FHandle.get()), data, count);
}

std::int64_t TReplacementFile::SeekFile(std::int64_t offset, int whence) {
    return ::lseek(static_cast<int>(FHandle.get()), offset, whence);
}

bool TReplacementFile::FinishAndRename() {
    const int fd = static_cast<int>(FHandle.release());
    bool done = true;
    struct stat old {};
    if (::stat(FTarget.c_str(), &old) == 0) {
        // The new file keeps the old one's permissions (a first file gets
        // 0666 less the umask from open), and its owner where we may: only
        // root may give a file away, and otherwise ours is the owner anyway.
        done = S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) == 0;
        [[maybe_unused]] const int owned = done ? ::fchown(fd, old.st_uid, old.st_gid) : 0;
    }
    done = done && ::fsync(fd) == 0;
    done = ::close(fd) == 0 && done;
    if (!done || ::rename(FTemporary.c_str(), FTarget.c_str()) != 0) return false;
    UnregisterTemporary(std::exchange(FSlot, -1));
    FTemporary.clear();
    SyncFolder(FTarget);
    return true;
}

void TReplacementFile::CloseAndRemove() {
    FHandle.reset();
    if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
    UnregisterTemporary(std::exchange(FSlot, -1));
    FTemporary.clear();
}

}  // namespace quirn
