#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "platform/files/ReplaceFile.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

namespace {

// A rename that another process blocks is tried again this often, this
// far apart: two seconds in all.
constexpr int RenameAttempts = 100;
constexpr DWORD RenamePauseMs = 20;

// The temporary files that Ctrl+C (or closing the console) removes. The
// handler runs on a thread of its own and only reads slots marked ready.
// The files are opened with FILE_SHARE_DELETE, so deleting one that is still
// open succeeds and it goes when the ending process closes it.
struct TSlot {
    std::atomic<int> State{0};  // 0 free, 1 being filled, 2 ready
    wchar_t Name[1024];
};
TSlot Slots[64];

BOOL WINAPI RemoveTemporaries(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
        for (TSlot& slot : Slots)
            if (slot.State.load() == 2) ::DeleteFileW(slot.Name);
    return FALSE;  // the next handler, in the end the system's, ends the program
}

int RegisterTemporary(const std::wstring& name) {
    static std::once_flag installed;
    std::call_once(installed, [] { ::SetConsoleCtrlHandler(RemoveTemporaries, TRUE); });
    if (name.size() >= std::size(TSlot{}.Name)) return -1;
    for (int i = 0; i < static_cast<int>(std::size(Slots)); ++i) {
        int expected = 0;
        if (!Slots[i].State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(Slots[i].Name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
        Slots[i].State.store(2);
        return i;
    }
    return -1;
}

void UnregisterTemporary(int slot) {
    if (slot >= 0) Slots[slot].State.store(0);
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Refusals that another process causes for a moment: it has the target
// open, or is renaming over it itself. A read-only file or a folder in the
// target's place refuses for good.
bool MayPass(DWORD error, const std::wstring& target) {
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) return false;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace

void TReplacementFile::TFileTraits::Close(std::intptr_t handle) { ::CloseHandle(AsHandle(handle)); }

std::string TReplacementFile::ResolveTarget(const std::string& target) { return target; }

void TReplacementFile::CreateTemporary(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "~quirn" + IntToHex(random(), 8) + ".tmp";
        const std::wstring wide = Utf8ToWide(name);
        const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            FHandle.reset(reinterpret_cast<std::intptr_t>(file));
            FTemporary = name;
            FSlot = RegisterTemporary(wide);
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return;
    }
}

bool TReplacementFile::WriteToFile(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(AsHandle(FHandle.get()), data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        count -= written;
    }
    return true;
}

std::int64_t TReplacementFile::SeekFile(std::int64_t offset, int whence) {
    // SEEK_SET, SEEK_CUR and SEEK_END are FILE_BEGIN, FILE_CURRENT and FILE_END.
    LARGE_INTEGER distance{}, position{};
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(AsHandle(FHandle.get()), distance, &position, static_cast<DWORD>(whence))) return -1;
    return position.QuadPart;
}

bool TReplacementFile::FinishAndRename() {
    const HANDLE file = AsHandle(FHandle.release());
    bool done = ::FlushFileBuffers(file) != FALSE;
    done = ::CloseHandle(file) != FALSE && done;
    if (!done) return false;
    const std::wstring from = Utf8ToWide(FTemporary), to = Utf8ToWide(FTarget);
    for (int attempt = 1; !::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
         ++attempt) {
        if (attempt == RenameAttempts || !MayPass(::GetLastError(), to)) return false;
        ::Sleep(RenamePauseMs);
    }
    UnregisterTemporary(std::exchange(FSlot, -1));
    FTemporary.clear();
    return true;
}

void TReplacementFile::CloseAndRemove() {
    FHandle.reset();
    if (!FTemporary.empty()) ::DeleteFileW(Utf8ToWide(FTemporary).c_str());
    UnregisterTemporary(std::exchange(FSlot, -1));
    FTemporary.clear();
}

}  // namespace quirn
