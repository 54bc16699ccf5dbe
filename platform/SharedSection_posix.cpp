/*
 * Makes and maps anonymous memfd sections for TSharedSection. Create sizes the file and seals it
 * before mapping it shared. Adopt first checks that a received descriptor is a regular file at
 * least as large as the view, then maps it. Both store FHandle first, so an early return or
 * exception destroys the object and closes the descriptor.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/SharedSection.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

std::uint8_t* MapShared(int fd, std::size_t size) {
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(at);
}

}  // namespace

void TSectionHandleTraits::Close(std::intptr_t section) { ::close(static_cast<int>(section)); }

TSharedSection TSharedSection::Create(std::size_t size) {
    // Zero, and sizes above PTRDIFF_MAX, are refused before any descriptor exists.
    if (size == 0 || size > static_cast<std::size_t>(PTRDIFF_MAX)) throw EOutOfMemory("メモリが不足しています");
    TSharedSection section;
    section.FHandle = TSectionHandle(::memfd_create("quirn-section", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!section.FHandle) throw EOutOfMemory(std::string("memfd_create: ") + std::strerror(errno));
    const int fd = static_cast<int>(section.FHandle.get());
    // Sealed before the child sees it: a shrunk file would fault the
    // program's reads past its new end.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        throw EOutOfMemory("メモリが不足しています (" + std::string(std::strerror(errno)) + ")");
    section.FData = MapShared(fd, size);
    if (!section.FData) throw EOutOfMemory("メモリが不足しています (" + std::string(std::strerror(errno)) + ")");
    section.FSize = size;
    return section;
}

TSharedSection TSharedSection::Adopt(std::intptr_t handle, std::size_t size) {
    TSharedSection section;
    section.FHandle = TSectionHandle(handle);
    struct stat status {};
    const int fd = static_cast<int>(handle);
    // A view past the end of the file would fault when touched. So a file smaller than size, or
    // one that fstat cannot read, yields an empty section.
    if (size == 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) < size)
        return {};
    section.FData = MapShared(fd, size);
    if (!section.FData) return {};
    section.FSize = size;
    return section;
}

void TSharedSection::Unmap() {
    // munmap needs the mapped length, which is why FSize is kept. Unmap runs in the destructor
    // body, so the view is gone before FHandle closes.
    if (FData) ::munmap(FData, FSize);
    FData = nullptr;
    FSize = 0;
}

}  // namespace quirn
