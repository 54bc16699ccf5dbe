/*
 * Windows storage for profile files. A bare name is placed in the Windows directory. A file is
 * read whole through a handle that shares reading, writing and deletion. New contents go to a
 * unique temporary file beside the target, which is written, flushed and closed and then moved
 * over the target, so the target is never written in place.
 */
#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>

#include "platform/IniFile.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace quirn {

namespace {

// Owns one handle from CreateFileW, where INVALID_HANDLE_VALUE rather than null marks no handle,
// because that is what CreateFileW returns on failure.
class TFileHandle {
public:
    explicit TFileHandle(HANDLE handle) : FHandle(handle) {}
    ~TFileHandle() {
        if (FHandle != INVALID_HANDLE_VALUE) ::CloseHandle(FHandle);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    HANDLE get() const { return FHandle; }
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
    // Closes now and reports whether CloseHandle succeeded, leaving nothing for the destructor to
    // close.
    bool Close() { return ::CloseHandle(std::exchange(FHandle, INVALID_HANDLE_VALUE)) != FALSE; }

private:
    HANDLE FHandle;
};

bool WriteAll(HANDLE file, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // WriteFile takes a DWORD count, so the data goes out in pieces of at most 1 GiB: 3 GiB
        // takes at least three calls, and a partial write simply continues from done.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
        DWORD written = 0;
        // A write that reports zero bytes counts as a failure, so the loop cannot spin without
        // progress.
        if (!::WriteFile(file, data.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// Creates a new, unique file beside path.
HANDLE CreateTemporary(const std::wstring& path, std::wstring& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The temporary name is the target's path plus .tmp and eight hex digits from a random
        // number. It sits in the same folder, so the final move stays on the same volume.
        temporary = path + L".tmp" + Utf8ToWide(IntToHex(random(), 8));
        const HANDLE file =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = ::GetLastError();
        // Only a name collision is worth another attempt; any other error ends the search at once,
        // as do 100 collisions in a row.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// A bare file name lives in the Windows directory, as the system's profile
// file functions place it.
std::string TIniFile::ResolvePath(const std::string& fileName) {
    // A name with a backslash, slash or colon, such as C:\a.ini or sub/a.ini, is used as given;
    // only a bare name like a.ini is moved into the Windows directory.
    if (fileName.find_first_of("\\/:") != std::string::npos) return fileName;
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH);
    // A return of 0 means the call failed, and MAX_PATH or more means the buffer was too small; in
    // either case the name stays as given.
    if (length == 0 || length >= MAX_PATH) return fileName;
    return IncludeTrailingPathDelimiter(WideToUtf8(std::wstring_view(folder, length))) + fileName;
}

const char* TIniFile::NativeLineBreak() { return "\r\n"; }

TIniFile::TLoadResult TIniFile::LoadFile(const std::string& path, std::string& contents) {
    // Sharing reads, writes and deletion lets the file be read while another process holds it open
    // or is replacing it.
    TFileHandle file(::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        // Only a missing file or a missing folder counts as missing; every other failure to open,
        // such as denied access, is unreadable.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TLoadResult::lrMissing
                                                                               : TLoadResult::lrUnreadable;
    }
    // contents is cleared only once the file is open, so a file that cannot be opened leaves the
    // caller's string untouched.
    contents.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return TLoadResult::lrUnreadable;
        // A successful ReadFile that returns zero bytes marks the end of the file.
        if (read == 0) return TLoadResult::lrLoaded;
        contents.append(buffer, read);
    }
}

bool TIniFile::ReplaceContents(const std::string& path, const std::string& contents) {
    const std::wstring target = Utf8ToWide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    // A directory at the target is refused before any temporary file is made; a target that does
    // not exist yet is created by the move.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::wstring temporary;
    TFileHandle file(CreateTemporary(target, temporary));
    if (!file.Valid()) return false;
    // FlushFileBuffers pushes the data to disk before the move, so the renamed file is not left
    // short if the system stops.
    bool written = WriteAll(file.get(), contents) && ::FlushFileBuffers(file.get());
    // Close runs even after a failed write, and its own failure also fails the write. The move
    // needs the handle closed, because the file was opened with share mode 0.
    written = file.Close() && written;
    // Replacing a read-only file fails here, as writing into it would.
    if (written && ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileW(temporary.c_str());
    return false;
}

}  // namespace quirn
