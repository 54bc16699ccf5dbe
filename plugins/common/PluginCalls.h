// The work GetPicture and GetPictureInfo share in every plug-in of the
// project, around the plug-in's own decoding: checking the arguments,
// reading the input (PluginInput.h), asking the progress callback, and
// turning exceptions into the interface's results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "spi/SpiPlugin.h"

namespace quirn::plugin {

// Decodes the input bytes into the two output handles; an interface result.
using TDeliverPicture =
    std::function<int(const std::uint8_t* data, std::size_t size, spi::THandle* info, spi::THandle* bits)>;
// Describes the input bytes; an interface result.
using TDescribePicture = std::function<int(const std::uint8_t* data, std::size_t size, spi::TPictureInfo& info)>;

int CallGetPicture(const char* buffer, std::intptr_t length, unsigned flag, spi::THandle* info, spi::THandle* bits,
                   spi::TProgressCallback progress, std::intptr_t data, const TDeliverPicture& deliver);
int CallGetPictureInfo(const char* buffer, std::intptr_t length, unsigned flag, spi::TPictureInfo* info,
                       const TDescribePicture& describe);

}  // namespace quirn::plugin
