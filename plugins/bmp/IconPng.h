// The PNG entries of icons, read through the decode entry of the project's
// own PNG codec (the one the programs read PNG files through), which is
// linked into the plug-in for them.
#pragma once

#include "plugins/bmp/IconDecoder.h"
#include "plugins/common/DecodedPicture.h"

namespace quirn::bmp {

// Decodes a PNG entry into picture (opaque: its stored colours); false when
// the codec refuses it.
[[nodiscard]] bool DecodeIconPng(const TIconEntry& entry, plugin::TDecodedPicture& picture);

}  // namespace quirn::bmp
