// What each of the project's format plug-ins supplies; PluginExports.cpp
// turns it into the interface's exports. Decoders never throw for bad data:
// they return a result of the interface (spiUnknownFormat, spiBrokenData,
// spiNoMemory, ...).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/common/DecodedPicture.h"

namespace quirn::plugin {

// The plug-in's information texts by number (0 the API version, 1 the
// description, 2 the file patterns, 3 their name); null past the last.
const char* InfoText(int infoNo);

// True when the first `available` bytes of a file begin a picture that this
// plug-in reads. Only the header is looked at, never the file name.
[[nodiscard]] bool IsPicture(const std::uint8_t* head, std::size_t available);

// Decodes a whole file held in memory; with sizeOnly, only Width and Height
// are set and no pixels are decoded.
[[nodiscard]] int DecodePicture(const std::uint8_t* data, std::size_t size, TDecodedPicture& picture, bool sizeOnly);

}  // namespace quirn::plugin
