// ifwebp.spi: still WebP pictures, lossy or lossless, through libwebp.
// Animated files are declined by the library's still-picture decoder.
#include <cstring>
#include <iterator>

#include <webp/decode.h>

#include "plugins/common/PluginDecoder.h"

namespace quirn::plugin {

namespace {

// Answers for info numbers 0 to 3 in order: API version, plug-in name, file pattern and that
// pattern's description.
constexpr const char* InfoTexts[] = {spi::PictureApiVersion, "Quirn WebP plug-in (libwebp)", "*.webp", "WebP pictures"};

}  // namespace

const char* InfoText(int infoNo) {
    return infoNo >= 0 && infoNo < static_cast<int>(std::size(InfoTexts)) ? InfoTexts[infoNo] : nullptr;
}

bool IsPicture(const std::uint8_t* head, std::size_t available) {
    // Needs twelve bytes: "RIFF", a four-byte size that is not checked here, then "WEBP".
    return available >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0;
}

int DecodePicture(const std::uint8_t* data, std::size_t size, TDecodedPicture& picture, bool sizeOnly) {
    if (!IsPicture(data, size)) return spi::spiUnknownFormat;
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return spi::spiBrokenData;
    // Checked before anything is allocated; a refused size reports spiNoMemory, not broken data.
    if (!SizeAllowed(features.width, features.height)) return spi::spiNoMemory;
    if (sizeOnly) {
        picture.Width = features.width;
        picture.Height = features.height;
        return spi::spiSuccess;
    }
    if (!picture.Allocate(features.width, features.height)) return spi::spiNoMemory;
    // Rows are packed at four bytes a pixel with no padding, so a 100-pixel-wide picture has a
    // stride of 400.
    const int stride = picture.Width * 4;
    if (!WebPDecodeBGRAInto(data, size, picture.Pixels.data(), picture.Pixels.size(), stride)) {
        // A failed decode empties the picture so that no partial pixels reach the caller.
        picture = {};
        return spi::spiBrokenData;
    }
    return spi::spiSuccess;
}

}  // namespace quirn::plugin
