// The whole picture in one block, as the plug-ins receive it: allocated in
// whole steps of 8 KB so that a plug-in may read its first 2 KB (and more)
// of even a tiny file. The bytes past the picture's end are zero. Each image
// has a serial number of its own, so a plug-in host that already holds an
// image is not sent it again. In a plug-in host the image lives in the
// shared section the program sent it (SharedSection.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/SharedSection.h"
#include "platform/SysUtils.h"

namespace quirn {

class TMemoryImage {
public:
    static constexpr std::size_t Step = 8192;

    explicit TMemoryImage(std::size_t size) : FSize(size), FSerial(NextSerial()) {
        const std::size_t capacity = Capacity(size);
        FBlock.reset(new std::uint8_t[capacity]);
        std::memset(FBlock.get() + size, 0, capacity - size);
        FData = FBlock.get();
    }
    // The image of size bytes at the start of section, which holds at least
    // Capacity(size) bytes, zero past the image's end (as a new section is).
    TMemoryImage(TSharedSection section, std::size_t size)
        : FSize(size),
          FSerial(NextSerial()),
          FSection(std::move(section)),
          FData(FSection.Data()) {
        if (FSection.Size() < Capacity(size)) throw EOutOfMemory("メモリが不足しています");
    }
    // The bytes an image of size bytes takes, in whole steps; at least one.
    static std::size_t Capacity(std::size_t size) {
        constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::intptr_t>::max()) - Step;
        if (size > largest) throw EOutOfMemory("メモリが不足しています");
        return size == 0 ? Step : (size + Step - 1) / Step * Step;
    }
    std::uint8_t* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    std::uint64_t Serial() const { return FSerial; }

private:
    static std::uint64_t NextSerial() {
        static std::atomic<std::uint64_t> next{1};
        return next++;
    }
    std::size_t FSize;
    std::uint64_t FSerial;
    std::unique_ptr<std::uint8_t[]> FBlock;
    TSharedSection FSection;
    std::uint8_t* FData = nullptr;  // in FBlock or FSection
};

}  // namespace quirn
