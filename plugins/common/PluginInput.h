// Pieces every picture plug-in of the project shares: reading the input that
// GetPicture and GetPictureInfo name (a memory block, or a file from an
// offset on), and making the movable blocks that carry the output. A
// plug-in does not link the loading program's platform library; the owner template it
// uses is header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/OwnedHandle.h"
#include "spi/SpiPlugin.h"

namespace quirn::plugin {

// The input bytes: data in memory (flag siMemory: buffer and length), or the
// bytes of the file named by buffer from offset `length` on (flag siFile),
// read into `copy`. False when the input cannot be reached.
[[nodiscard]] bool ReadInput(const char* buffer, std::intptr_t length, unsigned flag, std::vector<std::uint8_t>& copy,
                             const std::uint8_t*& data, std::size_t& size);

// An output block, owned until it is handed to the loading program (release); freed
// with LocalFree otherwise, so a failure on the way leaks nothing.
struct TBlockTraits {
    static void Close(spi::THandle block);
};
using TOutputBlock = TOwnedHandle<spi::THandle, TBlockTraits>;

// A zero-filled movable block of `bytes`, filled by `fill` while locked;
// empty when out of memory.
TOutputBlock MakeBlock(std::size_t bytes, const std::function<void(std::uint8_t*)>& fill);

// GetPluginInfo's copy of `text` into the caller's buffer, cut to fit and
// always ended; returns the length copied (0 when there is no text).
int CopyInfoText(const char* text, char* buffer, int bufferLength);

// IsSupported's second argument as the address of the picture's first 2 KB;
// null for the small values that other programs pass as file handles, which
// the project's plug-ins decline rather than read.
const std::uint8_t* HeadAddress(std::uintptr_t data);
constexpr std::size_t HeadSize = 2048;

}  // namespace quirn::plugin
