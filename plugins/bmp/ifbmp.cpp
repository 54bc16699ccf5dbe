// ifbmp.spi: the picture plug-in for BMP and DIB files. It answers the
// interface's four calls; the reading itself is BmpDecoder's.
#include <cstring>
#include <iterator>
#include <vector>

#include "plugins/bmp/BmpDecoder.h"
#include "plugins/common/PluginCalls.h"
#include "plugins/common/PluginInput.h"
#include "spi/SpiPlugin.h"

namespace bmp = quirn::bmp;
namespace spi = quirn::spi;
namespace plugin = quirn::plugin;

namespace {

constexpr const char* InfoTexts[] = {
    spi::PictureApiVersion,
    "Quirn BMP/DIB plug-in",
    "*.bmp;*.dib",
    "Windows bitmap (BMP, DIB)",
};

// The interface's result for a reader's verdict.
int Result(quirn::TDibVerdict verdict) {
    switch (verdict) {
        case quirn::dvAccepted: return spi::spiSuccess;
        case quirn::dvUnknownFormat: return spi::spiUnknownFormat;
        default: return spi::spiBrokenData;
    }
}

int DeliverBmp(const bmp::TBmpPicture& picture, spi::THandle* info, spi::THandle* bits) {
    const std::vector<std::uint8_t> header = bmp::OutputInfo(picture);
    plugin::TOutputBlock infoBlock =
        plugin::MakeBlock(header.size(), [&](std::uint8_t* p) { std::memcpy(p, header.data(), header.size()); });
    if (!infoBlock) return spi::spiNoMemory;
    plugin::TOutputBlock bitsBlock =
        plugin::MakeBlock(picture.OutputImageSize(), [&](std::uint8_t* p) { bmp::DecodePixels(picture, p); });
    if (!bitsBlock) return spi::spiNoMemory;
    *info = infoBlock.release();
    *bits = bitsBlock.release();
    return spi::spiSuccess;
}

int Decode(const std::uint8_t* data, std::size_t size, spi::THandle* info, spi::THandle* bits) {
    bmp::TBmpPicture picture;
    if (const quirn::TDibVerdict v = bmp::ReadBmp(data, size, picture); v != quirn::dvAccepted) return Result(v);
    return DeliverBmp(picture, info, bits);
}

// The size and bit count of a BMP file.
int Describe(const std::uint8_t* data, std::size_t size, spi::TPictureInfo& out) {
    bmp::TBmpPicture picture;
    if (const quirn::TDibVerdict v = bmp::ReadBmp(data, size, picture); v != quirn::dvAccepted) return Result(v);
    const quirn::TDibFormat& f = picture.Format;
    out = spi::TPictureInfo{0, 0, f.Width, f.Height, 0, 0, static_cast<std::int16_t>(f.BitCount), nullptr};
    return spi::spiSuccess;
}

}  // namespace

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int bufferLength) {
    if (infoNo < 0 || infoNo >= static_cast<int>(std::size(InfoTexts))) return 0;
    return plugin::CopyInfoText(InfoTexts[infoNo], buffer, bufferLength);
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    const std::uint8_t* head = plugin::HeadAddress(data);
    return head && (bmp::LooksLikeBmp(head, plugin::HeadSize)) ? 1 : 0;
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPictureInfo(const char* buffer, std::intptr_t length, unsigned flag,
                                                   spi::TPictureInfo* info) {
    return plugin::CallGetPictureInfo(buffer, length, flag, info, Describe);
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char* buffer, std::intptr_t length, unsigned flag,
                                               spi::THandle* info, spi::THandle* bits, spi::TProgressCallback progress,
                                               std::intptr_t data) {
    return plugin::CallGetPicture(buffer, length, flag, info, bits, progress, data, Decode);
}
