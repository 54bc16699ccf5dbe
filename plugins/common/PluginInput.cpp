/*
 * Supplies the input and output plumbing of the picture calls. Memory input is used where it lies,
 * and file input is read from an offset into the caller's vector, with the Windows API or with C
 * stdio depending on the platform. Output goes into zero-filled movable blocks that TOutputBlock
 * frees unless they are released. It also copies info texts into caller buffers and screens
 * IsSupported's address argument.
 */
#include "plugins/common/PluginInput.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/Handles_win.h"
#else
#include <cstdio>

#include "platform/LocalMemory.h"
#endif

#include <algorithm>
#include <cstring>

namespace quirn::plugin {

namespace {

#ifdef _WIN32
bool ReadFileFrom(const char* name, std::intptr_t offset, std::vector<std::uint8_t>& copy) {
    // The file is opened read-only and shared for reading; the handle is closed on every return.
    const TFileHandle file(::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    LARGE_INTEGER fileSize{}, start{};
    start.QuadPart = offset;
    // An offset past the end fails, and so does a remainder above 0x7FFFFFFF, so the count fits
    // the one DWORD-sized read. Example: a 100-byte file at offset 120 fails, while at offset 100
    // it gives an empty copy that succeeds without reading.
    if (!::GetFileSizeEx(file.get(), &fileSize) || fileSize.QuadPart < offset ||
        static_cast<std::uint64_t>(fileSize.QuadPart - offset) > 0x7FFFFFFF ||
        !::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN))
        return false;
    copy.resize(static_cast<std::size_t>(fileSize.QuadPart - offset));
    DWORD read = 0;
    // One ReadFile must deliver every remaining byte; a short read fails.
    return copy.empty() || (::ReadFile(file.get(), copy.data(), static_cast<DWORD>(copy.size()), &read, nullptr) &&
                            read == copy.size());
}
#else
bool ReadFileFrom(const char* name, std::intptr_t offset, std::vector<std::uint8_t>& copy) {
    const TStdFile file(std::fopen(name, "rb"));
    if (!file) return false;
    if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) copy.insert(copy.end(), chunk, chunk + n);
    return !std::ferror(file.get());
}
#endif

}  // namespace

bool ReadInput(const char* buffer, std::intptr_t length, unsigned flag, std::vector<std::uint8_t>& copy,
               const std::uint8_t*& data, std::size_t& size) {
    if (!buffer) return false;
    // Only the low three bits of flag choose the kind of input.
    if ((flag & 7) == spi::siMemory) {
        // Memory input of zero or negative length fails.
        if (length <= 0) return false;
        data = reinterpret_cast<const std::uint8_t*>(buffer);
        size = static_cast<std::size_t>(length);
        return true;
    }
    // For file input, length is the offset, so a negative one fails; any other kind of input fails
    // too.
    if ((flag & 7) != spi::siFile || length < 0 || !ReadFileFrom(buffer, length, copy)) return false;
    // The data points into copy and stays valid only while that vector lives unchanged.
    data = copy.data();
    size = copy.size();
    return true;
}

// Runs when an owner lets go of a block that was never released.
void TBlockTraits::Close(spi::THandle block) { ::LocalFree(block); }

// The fill runs while the block is owned here: should it throw, the block
// is freed on the way out.
TOutputBlock MakeBlock(std::size_t bytes, const std::function<void(std::uint8_t*)>& fill) {
    // A movable block yields a handle, not an address, so it must be locked before it can be
    // filled.
    TOutputBlock block(::LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes));
    if (!block) return block;
    auto* p = static_cast<std::uint8_t*>(::LocalLock(block.get()));
    // If the lock fails, the empty return drops the block, and the owner frees it.
    if (!p) return {};
    fill(p);
    ::LocalUnlock(block.get());
    return block;
}

int CopyInfoText(const char* text, char* buffer, int bufferLength) {
    if (!text || !buffer || bufferLength <= 0) return 0;
    // Example: a 12-character text into an 8-byte buffer copies 7 characters, adds the terminator
    // and returns 7.
    const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

const std::uint8_t* HeadAddress(std::uintptr_t data) {
    // Values up to 0xFFFF are taken as file handles, not addresses.
    return data <= 0xFFFF ? nullptr : reinterpret_cast<const std::uint8_t*>(data);
}

}  // namespace quirn::plugin
