/*
 * Gathers writes for a temporary file and renames it over the target on Commit, leaving every
 * system call to the per-system helpers. The first system error is kept in FFailure; once it is
 * set Commit fails, and FailureMessage reports it. Both Commit and the destructor end in
 * CloseAndRemove, so the temporary is removed whether or not Commit is reached.
 */
#include "platform/files/ReplaceFile.h"

#include <cstdio>

#include "platform/SysUtils.h"

namespace quirn {

namespace {

// Small writes (chunk frames) are gathered into blocks of this size.
constexpr std::size_t BufferLimit = 1 << 16;

}  // namespace

TReplacementFile::TReplacementFile(const std::string& target) : FTarget(ResolveTarget(target)) {
    CreateTemporary(FTarget);
    if (!FHandle) {
        NoteFailure();
        // The message names the target as the caller gave it, not a resolved link destination.
        throw EFCreateError(FormatMessage("ファイル %s を作成できません", target) + " (" + FFailure + ")");
    }
}

void TReplacementFile::NoteFailure() {
    const int code = GetLastOSError();
    // Only the first reason is kept, so a later failure does not hide the step that failed first.
    if (FFailure.empty()) FFailure = code ? SysErrorMessage(code) : "unknown error";
}

std::string TReplacementFile::FailureMessage() const {
    return FormatMessage("ファイル %s に書き込めません", FTarget) + " (" +
           (FFailure.empty() ? "unknown error" : FFailure) + ")";
}

TReplacementFile::~TReplacementFile() { CloseAndRemove(); }

std::size_t TReplacementFile::Read(void*, std::size_t) { return 0; }

std::size_t TReplacementFile::Write(const void* buffer, std::size_t count) {
    if (!FHandle) return 0;
    // Flushing first keeps the bytes in order. For example, with 60 KiB buffered, a 10 KiB write
    // makes 70 KiB, more than the 64 KiB limit: the 60 KiB are written and the 10 KiB start a
    // fresh buffer.
    if (FBuffer.size() + count > BufferLimit && !FlushBuffer()) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (count >= BufferLimit) {
        if (WriteToFile(bytes, count)) return count;
        NoteFailure();
        return 0;
    }
    FBuffer.append(reinterpret_cast<const char*>(bytes), count);
    return count;
}

std::int64_t TReplacementFile::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const std::int64_t position = FHandle && FlushBuffer() ? SeekFile(offset, whence) : -1;
    if (position < 0) throw EStreamError("ストリームの位置が不正です");
    return position;
}

bool TReplacementFile::FlushBuffer() {
    if (FBuffer.empty()) return true;
    const bool written = WriteToFile(reinterpret_cast<const std::uint8_t*>(FBuffer.data()), FBuffer.size());
    if (!written) NoteFailure();
    FBuffer.clear();
    return written;
}

bool TReplacementFile::Commit() {
    if (!FHandle) return false;
    // A write that failed earlier leaves the file short: it never replaces the target.
    bool done = FFailure.empty() && FlushBuffer();
    if (done && !FinishAndRename()) {
        NoteFailure();
        done = false;
    }
    CloseAndRemove();
    return done;
}

void ReplaceFileWith(const std::string& target, const std::function<void(TStream&)>& write) {
    TReplacementFile file(target);
    try {
        write(file);
    } catch (const EWriteError&) {
        throw EWriteError(file.FailureMessage());
    }
    if (!file.Commit()) throw EFCreateError(file.FailureMessage());
}

}  // namespace quirn
