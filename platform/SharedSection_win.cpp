#include <windows.h>

#include <string>

#include "platform/SharedSection.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

HANDLE H(std::intptr_t section) { return reinterpret_cast<HANDLE>(section); }

}  // namespace

void TSectionHandleTraits::Close(std::intptr_t section) { ::CloseHandle(H(section)); }

TSharedSection TSharedSection::Create(std::size_t size) {
    if (size == 0) throw EOutOfMemory("メモリが不足しています");
    const auto wide = static_cast<std::uint64_t>(size);
    // No name and no inheritance: only a handle duplicated into the child
    // reaches it. Backed by the paging file, committed and zero-filled.
    const HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                static_cast<DWORD>(wide >> 32), static_cast<DWORD>(wide), nullptr);
    if (!mapping) throw EOutOfMemory("メモリが不足しています (Windows error " + std::to_string(::GetLastError()) + ")");
    TSharedSection section;
    section.FHandle = TSectionHandle(reinterpret_cast<std::intptr_t>(mapping));
    section.FData = static_cast<std::uint8_t*>(::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
    if (!section.FData)
        throw EOutOfMemory("メモリが不足しています (Windows error " + std::to_string(::GetLastError()) + ")");
    section.FSize = size;
    return section;
}

// A view larger than the section fails, as does a handle of another kind.
TSharedSection TSharedSection::Adopt(std::intptr_t handle, std::size_t size) {
    TSharedSection section;
    section.FHandle = TSectionHandle(handle);
    if (size == 0 || !handle) return {};
    section.FData = static_cast<std::uint8_t*>(::MapViewOfFile(H(handle), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
    if (!section.FData) return {};
    section.FSize = size;
    return section;
}

void TSharedSection::Unmap() {
    if (FData) ::UnmapViewOfFile(FData);
    FData = nullptr;
    FSize = 0;
}

}  // namespace quirn
