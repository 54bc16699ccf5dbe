// A new file that takes the place of an existing one only when it is whole.
//
// The data goes to a temporary file with a short name of its own in the
// target's folder (so it never meets the file system's name limit when the
// target's name does not); Commit flushes it to the disk and renames it over
// the target. Until then the target is untouched, and a failed or abandoned
// replacement, an interrupted run included where the system lets a program
// clean up on its way out (SIGINT and SIGTERM; Ctrl+C in a console), leaves
// no temporary file behind.
//
// On Linux an existing target keeps its permission bits, and a target that
// is a symbolic link has the file it points to replaced, the link staying a
// link. On Windows a rename that another process blocks for a moment (a
// sharing violation, or access denied while another writer renames) is
// retried for a short, bounded time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/OwnedHandle.h"
#include "platform/files/Streams.h"

namespace quirn {

class TReplacementFile : public TStream {
public:
    // Creates the temporary file; raises EFCreateError "ファイル %s を作成
    // できません (cause)" naming the target and the system's reason when the
    // folder refuses it.
    explicit TReplacementFile(const std::string& target);
    // Removes the temporary file unless Commit succeeded.
    ~TReplacementFile() override;
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // The stream is for writing: reading gives nothing.
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    // Writes what is buffered, flushes the file to the disk, closes it and
    // puts it in the target's place. False when any of that fails, or an
    // earlier Write failed; the temporary file is then gone and the target
    // as it was.
    bool Commit();
    const std::string& TemporaryName() const { return FTemporary; }
    // After a failed Write or Commit: "ファイル <target> に書き込めません
    // (<the system's reason>)".
    std::string FailureMessage() const;

private:
    bool FlushBuffer();
    // Keeps the system's reason for the first step that failed.
    void NoteFailure();

    // The system's side (ReplaceFile_win.cpp, ReplaceFile_posix.cpp).
    // Resolves the file that is to be replaced (a link's destination).
    static std::string ResolveTarget(const std::string& target);
    // Creates a new file of a fresh short name in the folder of path; sets
    // FHandle and FTemporary, or leaves FHandle invalid.
    void CreateTemporary(const std::string& path);
    [[nodiscard]] bool WriteToFile(const std::uint8_t* data, std::size_t count);
    std::int64_t SeekFile(std::int64_t offset, int whence);
    // Copies the target's permissions, flushes, closes and renames; false
    // when any step fails (the file may then be closed).
    bool FinishAndRename();
    // Closes the file if open and removes it if it is still a temporary.
    void CloseAndRemove();

    std::string FTarget;     // the file that is replaced
    std::string FTemporary;  // empty once committed or removed
    // The open temporary file: a HANDLE on Windows, a descriptor elsewhere.
    struct TFileTraits {
        static std::intptr_t Empty() { return -1; }
        static void Close(std::intptr_t handle);
    };
    TOwnedHandle<std::intptr_t, TFileTraits> FHandle;
    std::string FBuffer;
    std::string FFailure;  // the system's reason, once a step failed
    int FSlot = -1;        // in the list of files to remove on an interrupt
};

// Writes target through write and puts it in place once whole: every file
// format's save to a file. A write that fails raises EWriteError, and a
// commit that fails EFCreateError, each with FailureMessage (the target and
// the system's reason); the target is then as it was and no temporary file
// stays. Other errors of write pass through, with the same outcome.
void ReplaceFileWith(const std::string& target, const std::function<void(TStream&)>& write);

}  // namespace quirn
