// The whole picture in one block, as the plug-ins receive it: allocated in
// whole steps of 8 KB so that a plug-in may read its first 2 KB (and more)
// of even a tiny file. The bytes past the picture's end are zero. Each image
// has a serial number of its own, so a plug-in host that already holds an
// image is not sent it again.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/SysUtils.h"

namespace quirn {

class TMemoryImage {
public:
    static constexpr std::size_t Step = 8192;

    explicit TMemoryImage(std::size_t size) : FSize(size), FSerial(NextSerial()) {
        constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::intptr_t>::max()) - Step;
        if (size > largest) throw EOutOfMemory("メモリが不足しています");
        const std::size_t capacity = (size + Step - 1) / Step * Step;
        FBlock.reset(new std::uint8_t[capacity]);
        std::memset(FBlock.get() + size, 0, capacity - size);
    }
    std::uint8_t* Data() const { return FBlock.get(); }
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
};

}  // namespace quirn
