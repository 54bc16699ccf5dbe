// Byte streams: the abstract TStream, a growable TMemoryStream and a
// TFileStream. Reads may be short (Read returns the count); ReadBuffer and
// WriteBuffer raise EReadError / EWriteError when the whole block cannot move.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/OwnedHandle.h"

namespace quirn {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Returns the new position; raises EStreamError when it cannot move there.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual std::int64_t Size();

    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    // Copies count bytes from source (0: the whole source from its start).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream over one growable heap block.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FSize); }

    void SetSize(std::size_t size);
    void Clear() { SetSize(0); }
    std::uint8_t* Memory() { return FMemory.get(); }
    const std::uint8_t* Memory() const { return FMemory.get(); }
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);

private:
    void Reserve(std::size_t capacity);
    std::unique_ptr<std::uint8_t[]> FMemory;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
    std::size_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

// A file opened by name. Opening for reading raises EFOpenError
// "ファイル %s は開けません"; creating raises EFCreateError
// "ファイル %s を作成できません".
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Flushes and closes; raises EWriteError when buffered data cannot be written.
    void Close();
    const std::string& FileName() const { return FFileName; }

private:
    // The system's side (Streams_win.cpp, Streams_posix.cpp): open by a
    // UTF-8 name, null on failure; seek and return the new position, -1 on
    // failure. A file opened for reading must be a regular file: a pipe, a
    // device or a folder is refused (notRegular set) without waiting for a
    // writer at its other end.
    static std::FILE* OpenFile(const std::string& fileName, TFileMode mode, bool& notRegular);
    static std::int64_t SeekFile(std::FILE* file, std::int64_t offset, int whence);

    std::string FFileName;
    TStdFile FFile;
};

}  // namespace quirn
