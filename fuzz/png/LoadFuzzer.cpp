// Feeds arbitrary bytes to the PNG codec. Every input must load or end in
// one of the codec's errors; an image that loads is saved and loaded again,
// and the second load must succeed with the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/files/Streams.h"
#include "png/pngimage.h"
#include "platform/ByteOrder.h"

using namespace quirn;

namespace {

// Pictures above this many pixels are passed over: their buffers alone
// would exceed the fuzzer's memory limit, though the codec only maps them
// (the huge-header case has a test of its own).
constexpr std::uint64_t MaxPixels = 1u << 22;

bool HasHugeHeader(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 12 <= size; ++i) {
        if (std::memcmp(data + i, "IHDR", 4) != 0) continue;
        if (std::uint64_t{ReadBigEndian32(data + i + 4)} * ReadBigEndian32(data + i + 8) > MaxPixels) return true;
    }
    return false;
}

bool SamePixels(const TChunkIHDR& a, const TChunkIHDR& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.BitCount() != b.BitCount()) return false;
    // Compare whole pixels only: padding bits after the last one may differ.
    const std::uint64_t bits = std::uint64_t{a.Width} * a.BitCount();
    for (std::uint32_t y = 0; y < a.Height; ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), bits / 8) != 0) return false;
        if (bits % 8 && ((a.Row(y)[bits / 8] ^ b.Row(y)[bits / 8]) >> (8 - bits % 8)) != 0) return false;
        if (a.HasAlpha() && std::memcmp(a.AlphaRow(y), b.AlphaRow(y), a.Width) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (HasHugeHeader(data, size)) return 0;
    TPNGObject png;
    try {
        TMemoryStream in;
        in.WriteBuffer(data, size);
        in.SetPosition(0);
        png.LoadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    TMemoryStream saved;
    png.SaveToStream(saved);
    saved.SetPosition(0);
    TPNGObject again;
    again.LoadFromStream(saved);  // any error here is a finding
    if (!SamePixels(png.HeaderChunk(), again.HeaderChunk())) std::abort();
    return 0;
}
