#include "plugins/common/PluginInput.h"

#ifdef _WIN32
#include <windows.h>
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
    HANDLE file = ::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER fileSize{}, start{};
    start.QuadPart = offset;
    bool ok = ::GetFileSizeEx(file, &fileSize) && fileSize.QuadPart >= offset &&
              static_cast<std::uint64_t>(fileSize.QuadPart - offset) <= 0x7FFFFFFF &&
              ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    if (ok) {
        copy.resize(static_cast<std::size_t>(fileSize.QuadPart - offset));
        DWORD read = 0;
        ok = copy.empty() ||
             (::ReadFile(file, copy.data(), static_cast<DWORD>(copy.size()), &read, nullptr) && read == copy.size());
    }
    ::CloseHandle(file);
    return ok;
}
#else
bool ReadFileFrom(const char* name, std::intptr_t offset, std::vector<std::uint8_t>& copy) {
    std::FILE* file = std::fopen(name, "rb");
    if (!file) return false;
    bool ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
    std::uint8_t chunk[65536];
    std::size_t n = 0;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) copy.insert(copy.end(), chunk, chunk + n);
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}
#endif

}  // namespace

bool ReadInput(const char* buffer, std::intptr_t length, unsigned flag, std::vector<std::uint8_t>& copy,
               const std::uint8_t*& data, std::size_t& size) {
    if (!buffer) return false;
    if ((flag & 7) == spi::siMemory) {
        if (length <= 0) return false;
        data = reinterpret_cast<const std::uint8_t*>(buffer);
        size = static_cast<std::size_t>(length);
        return true;
    }
    if ((flag & 7) != spi::siFile || length < 0 || !ReadFileFrom(buffer, length, copy)) return false;
    data = copy.data();
    size = copy.size();
    return true;
}

spi::THandle MakeBlock(std::size_t bytes, const std::function<void(std::uint8_t*)>& fill) {
    HLOCAL handle = ::LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes);
    if (!handle) return nullptr;
    auto* p = static_cast<std::uint8_t*>(::LocalLock(handle));
    if (!p) {
        ::LocalFree(handle);
        return nullptr;
    }
    fill(p);
    ::LocalUnlock(handle);
    return handle;
}

void FreeBlock(spi::THandle block) {
    if (block) ::LocalFree(block);
}

int CopyInfoText(const char* text, char* buffer, int bufferLength) {
    if (!text || !buffer || bufferLength <= 0) return 0;
    const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(bufferLength - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

const std::uint8_t* HeadAddress(std::uintptr_t data) {
    return data <= 0xFFFF ? nullptr : reinterpret_cast<const std::uint8_t*>(data);
}

}  // namespace quirn::plugin
