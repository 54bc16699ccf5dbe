/*
 * Implements the shared TStream helpers and the memory and file streams. Size, ReadBuffer,
 * WriteBuffer and CopyFrom are built only on the virtual Read, Write and Seek, so every subclass
 * gets them. TMemoryStream keeps one heap block whose capacity grows through Reserve, a logical
 * size, and a position that may lie past the size. TFileStream wraps a C FILE from the platform's
 * OpenFile and turns failures to open, flush or seek into exceptions.
 */
#include "platform/files/Streams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/SysUtils.h"

namespace quirn {

// Size is found by seeking to the end and back, so it raises whatever Seek raises, and the
// position is restored only when both seeks succeed.
std::int64_t TStream::Size() {
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("ストリームの読み込みエラー");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("ストリームの書き込みエラー");
}

// Any count other than 0 copies from the source's current position. The copy moves at most 64 KiB
// per round through a stack buffer: 150000 bytes go as 65536, 65536 and 18928. A short read raises
// EReadError from ReadBuffer, and whatever was already written stays written.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::uint8_t chunk[65536];
    std::int64_t left = count;
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof chunk));
        source.ReadBuffer(chunk, n);
        WriteBuffer(chunk, n);
        left -= static_cast<std::int64_t>(n);
    }
    return count;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (count == 0 || FPosition >= FSize) return 0;
    const std::size_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FMemory.get() + FPosition, n);
    FPosition += n;
    return n;
}

void TMemoryStream::Reserve(std::size_t capacity) {
    if (capacity <= FCapacity) return;
    // Growing by at least half keeps many small writes cheap: a capacity of 100 asked for 101
    // becomes 150.
    const std::size_t grown = std::max(capacity, FCapacity + FCapacity / 2);
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[grown]);
    if (!block) throw EOutOfMemory("メモリが不足しています");
    // Only the first FSize bytes are carried over, which is why Write and SetSize zero any bytes
    // that are about to become part of the size.
    if (FSize) std::memcpy(block.get(), FMemory.get(), FSize);
    FMemory = std::move(block);
    FCapacity = grown;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    const std::size_t end = FPosition + count;
    // A position near SIZE_MAX would make end wrap around; that case is reported as out of memory.
    if (end < FPosition) throw EOutOfMemory("メモリが不足しています");
    Reserve(end);
    // After a seek past the end, the gap is zeroed: with size 10 and position 16, bytes 10 to 15
    // become 0.
    if (FPosition > FSize) std::memset(FMemory.get() + FSize, 0, FPosition - FSize);
    std::memcpy(FMemory.get() + FPosition, buffer, count);
    FPosition = end;
    FSize = std::max(FSize, end);
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = static_cast<std::int64_t>(FPosition);
    if (origin == TSeekOrigin::soEnd) base = static_cast<std::int64_t>(FSize);
    const std::int64_t target = base + offset;
    // Only a negative target raises. A target past the end is allowed and changes nothing until
    // the next Write.
    if (target < 0) throw EStreamError("ストリームの位置が不正です");
    FPosition = static_cast<std::size_t>(target);
    return target;
}

void TMemoryStream::SetSize(std::size_t size) {
    Reserve(size);
    if (size > FSize) std::memset(FMemory.get() + FSize, 0, size - FSize);
    FSize = size;
    // When the stream shrinks, the position is clamped so Read never starts beyond the data.
    if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    const std::int64_t size = stream.Size();
    // The size is checked before any allocation. A negative size, or one above half the address
    // range, raises EOutOfMemory.
    if (size < 0 || static_cast<std::uint64_t>(size) > SIZE_MAX / 2) throw EOutOfMemory("メモリが不足しています");
    SetSize(static_cast<std::size_t>(size));
    // If the source yields fewer bytes than its size reported, ReadBuffer raises and this stream
    // keeps the new size.
    if (size) stream.ReadBuffer(FMemory.get(), static_cast<std::size_t>(size));
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmCreate);
    // An empty stream writes nothing and leaves an empty file. Close is called explicitly, rather
    // than being left to the destructor, so that a failed flush raises EWriteError.
    file.WriteBuffer(FMemory.get(), FSize);
    file.Close();
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    bool notRegular = false;
    FFile.reset(OpenFile(fileName, mode, notRegular));
    if (!FFile) {
        // notRegular is set only on the reading path, so a failed create always reports the create
        // error.
        if (mode == TFileMode::fmCreate) throw EFCreateError(FormatMessage("ファイル %s を作成できません", fileName));
        if (notRegular)
            throw EFOpenError(FormatMessage("ファイル %s は開けません", fileName) + " (通常のファイルではありません)");
        throw EFOpenError(FormatMessage("ファイル %s は開けません", fileName));
    }
}

TFileStream::~TFileStream() = default;

void TFileStream::Close() {
    if (!FFile) return;
    // fflush catches errors in buffered data and ferror catches earlier write errors. The file is
    // closed in both cases before raising.
    const bool failed = std::fflush(FFile.get()) != 0 || std::ferror(FFile.get());
    FFile.reset();
    if (failed) throw EWriteError("ストリームの書き込みエラー");
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    return FFile ? std::fread(buffer, 1, count, FFile.get()) : 0;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    return FFile ? std::fwrite(buffer, 1, count, FFile.get()) : 0;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    // On a closed stream Seek raises, while Read and Write simply return 0.
    const std::int64_t position = FFile ? SeekFile(FFile.get(), offset, whence) : -1;
    if (position < 0) throw EStreamError("ストリームの位置が不正です");
    return position;
}

}  // namespace quirn
