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

int Decode(const std::uint8_t* data, std::size_t size, spi::THandle* info, spi::THandle* bits) {
    bmp::TBmpPicture picture;
    if (const bmp::TBmpResult result = bmp::ReadBmp(data, size, picture); result != bmp::brOk) return result;
    const std::vector<std::uint8_t> header = bmp::OutputInfo(picture);
    plugin::TOutputBlock infoBlock =
        plugin::MakeBlock(header.size(), [&](std::uint8_t* p) { std::memcpy(p, header.data(), header.size()); });
    if (!infoBlock) return spi::spiNoMemory;
    plugin::TOutputBlock bitsBlock = plugin::MakeBlock(
        picture.OutputImageSize(), [&](std::uint8_t* p) { bmp::DecodePixels(picture, data, size, p); });
    if (!bitsBlock) return spi::spiNoMemory;
    *info = infoBlock.release();
    *bits = bitsBlock.release();
    return spi::spiSuccess;
}

}  // namespace

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int bufferLength) {
    if (infoNo < 0 || infoNo >= static_cast<int>(std::size(InfoTexts))) return 0;
    return plugin::CopyInfoText(InfoTexts[infoNo], buffer, bufferLength);
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    const std::uint8_t* head = plugin::HeadAddress(data);
    return head && bmp::LooksLikeBmp(head, plugin::HeadSize) ? 1 : 0;
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPictureInfo(const char* buffer, std::intptr_t length, unsigned flag,
                                                   spi::TPictureInfo* info) {
    return plugin::CallGetPictureInfo(
        buffer, length, flag, info, [](const std::uint8_t* data, std::size_t size, spi::TPictureInfo& out) {
            bmp::TBmpPicture picture;
            if (const bmp::TBmpResult result = bmp::ReadBmp(data, size, picture); result != bmp::brOk)
                return int{result};
            out = spi::TPictureInfo{
                0, 0, picture.Width, picture.Height, 0, 0, static_cast<std::int16_t>(picture.BitCount), nullptr};
            return int{spi::spiSuccess};
        });
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char* buffer, std::intptr_t length, unsigned flag,
                                               spi::THandle* info, spi::THandle* bits, spi::TProgressCallback progress,
                                               std::intptr_t data) {
    return plugin::CallGetPicture(buffer, length, flag, info, bits, progress, data, Decode);
}
