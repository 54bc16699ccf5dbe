// ifgif.spi: the first picture of a GIF file through giflib, at the size of
// that picture. Its transparent colour (from the graphic control block
// before it) gets alpha 0 and keeps its palette colour.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <gif_lib.h>

#include "platform/OwnedHandle.h"
#include "plugins/common/PluginDecoder.h"

namespace quirn::plugin {

namespace {

// The order matches InfoText's numbering.
constexpr const char* InfoTexts[] = {spi::PictureApiVersion, "Quirn GIF plug-in (giflib)", "*.gif", "GIF pictures"};

// A read cursor over the input; Read keeps Position at or below Size.
struct TMemoryReader {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Position = 0;
};

// giflib's input callback. A negative request counts as 0, and a count below the request at the
// end of the data tells the library the data ran out.
int Read(GifFileType* gif, GifByteType* out, int wanted) {
    auto* reader = static_cast<TMemoryReader*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(wanted < 0 ? 0 : wanted), reader->Size - reader->Position);
    std::memcpy(out, reader->Data + reader->Position, n);
    reader->Position += n;
    return static_cast<int>(n);
}

// The library's reader, closed on every way out.
struct TGifTraits {
    // The close result is ignored, since nothing more can be done with the reader.
    static void Close(GifFileType* gif) {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using TGifFile = TOwnedHandle<GifFileType*, TGifTraits>;

TGifFile OpenGif(TMemoryReader& reader) {
    int error = 0;
    // The reader is stored as the library's user data, so it must outlive the returned file. A
    // failed open gives an empty owner.
    return TGifFile(DGifOpen(&reader, Read, &error));
}

// Reads extension blocks up to the first picture; remembers the transparent
// index of a graphic control block. False when the data ends first.
bool SkipToPicture(GifFileType* gif, int& transparent) {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return true;
        if (type == TERMINATE_RECORD_TYPE) return false;
        // Record types other than pictures, the end and extensions are passed over.
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
        // block[0] is the block's length, and at least 4 is needed for block[4] to exist. Bit 0 of
        // block[1] flags transparency. Example: {4, 0x01, x, x, 7} sets 7. A later control block
        // replaces an earlier one, and one without the flag resets to -1.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
        // Every sub-block is drained so that the library stands at the next record.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
        }
    }
}

// Rows in the order the file stores them: interlaced pictures in four passes.
bool ReadRows(GifFileType* gif, const ColorMapObject* map, int transparent, TDecodedPicture& picture) {
    std::vector<GifPixelType> line(static_cast<std::size_t>(picture.Width));
    // Interlaced passes write rows 0, 8, 16…, then 4, 12…, then 2, 6, 10…, then 1, 3, 5…; a 5-row
    // picture fills rows 0, 4, 2, 1, 3.
    static constexpr int Starts[] = {0, 4, 2, 1}, Steps[] = {8, 8, 4, 2};
    const bool interlaced = gif->Image.Interlace;
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
        for (int y = interlaced ? Starts[pass] : 0; y < picture.Height; y += interlaced ? Steps[pass] : 1) {
            if (DGifGetLine(gif, line.data(), picture.Width) != GIF_OK) return false;
            std::uint8_t* out = picture.Row(y);
            // The output is four bytes per pixel: blue, green, red, alpha.
            for (int x = 0; x < picture.Width; ++x, out += 4) {
                const int index = line[static_cast<std::size_t>(x)];
                // An index beyond the palette leaves the colour bytes as Allocate left them, but
                // alpha is still set.
                if (index < map->ColorCount) {
                    const GifColorType& c = map->Colors[index];
                    out[0] = c.Blue;
                    out[1] = c.Green;
                    out[2] = c.Red;
                }
                // The value -1 matches no index, so without a control block every pixel is opaque.
                out[3] = index == transparent ? 0 : 255;
            }
        }
    }
    return true;
}

}  // namespace

const char* InfoText(int infoNo) {
    return infoNo >= 0 && infoNo < static_cast<int>(std::size(InfoTexts)) ? InfoTexts[infoNo] : nullptr;
}

bool IsPicture(const std::uint8_t* head, std::size_t available) {
    return available >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
}

int DecodePicture(const std::uint8_t* data, std::size_t size, TDecodedPicture& picture, bool sizeOnly) {
    // The signature check also ensures at least six bytes.
    if (!IsPicture(data, size)) return spi::spiUnknownFormat;
    TMemoryReader reader{data, size};
    const TGifFile gif = OpenGif(reader);
    int transparent = -1;
    // Opening, reaching the first picture and reading its descriptor must all succeed, or the data
    // is broken.
    if (!gif.get() || !SkipToPicture(gif.get(), transparent) || DGifGetImageDesc(gif.get()) != GIF_OK)
        return spi::spiBrokenData;
    const GifImageDesc& desc = gif.get()->Image;
    // A picture's own palette wins over the file's global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif.get()->SColorMap;
    if (!map || map->ColorCount <= 0) return spi::spiBrokenData;
    // The size is checked before anything is allocated.
    if (!SizeAllowed(desc.Width, desc.Height)) return spi::spiNoMemory;
    // With sizeOnly, no pixel data is read.
    if (sizeOnly) {
        picture.Width = desc.Width;
        picture.Height = desc.Height;
        return spi::spiSuccess;
    }
    if (!picture.Allocate(desc.Width, desc.Height)) return spi::spiNoMemory;
    if (!ReadRows(gif.get(), map, transparent, picture)) {
        // The partly filled picture is discarded so that it is not returned.
        picture = {};
        return spi::spiBrokenData;
    }
    return spi::spiSuccess;
}

}  // namespace quirn::plugin
