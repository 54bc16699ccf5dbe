// The interface's exports of a project plug-in, around its PluginDecoder.
// Each plug-in module compiles this file with its own decoder.
#include "plugins/common/PluginCalls.h"
#include "plugins/common/PluginDecoder.h"
#include "plugins/common/PluginInput.h"
#include "spi/SpiPlugin.h"

namespace plugin = quirn::plugin;
namespace spi = quirn::spi;

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int bufferLength) {
    try {
        // InfoText gives null past the last number, and CopyInfoText turns that into 0.
        return plugin::CopyInfoText(plugin::InfoText(infoNo), buffer, bufferLength);
    } catch (...) {
        return 0;
    }
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    const std::uint8_t* head = plugin::HeadAddress(data);
    try {
        // The file name is ignored. Only the first HeadSize (2048) bytes at the given address are
        // checked, and small handle-like values become null and are declined with 0.
        return head && plugin::IsPicture(head, plugin::HeadSize) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPictureInfo(const char* buffer, std::intptr_t length, unsigned flag,
                                                   spi::TPictureInfo* info) {
    return plugin::CallGetPictureInfo(
        buffer, length, flag, info, [](const std::uint8_t* data, std::size_t size, spi::TPictureInfo& out) {
            plugin::TDecodedPicture picture;
            // sizeOnly is true, so the decoder stops after the header and sets only Width and
            // Height.
            const int result = plugin::DecodePicture(data, size, picture, true);
            // The output is written only on success, from the decoded size, with the other fields
            // set to fixed values.
            if (result == spi::spiSuccess)
                out = spi::TPictureInfo{0, 0, picture.Width, picture.Height, 0, 0, 24, nullptr};
            return result;
        });
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char* buffer, std::intptr_t length, unsigned flag,
                                               spi::THandle* info, spi::THandle* bits, spi::TProgressCallback progress,
                                               std::intptr_t data) {
    return plugin::CallGetPicture(
        buffer, length, flag, info, bits, progress, data,
        [](const std::uint8_t* input, std::size_t size, spi::THandle* infoOut, spi::THandle* bitsOut) {
            plugin::TDecodedPicture picture;
            // A full decode. Deliver builds the two handles only from a successful picture;
            // otherwise the decoder's result is returned unchanged.
            const int result = plugin::DecodePicture(input, size, picture, false);
            return result == spi::spiSuccess ? plugin::Deliver(picture, infoOut, bitsOut) : result;
        });
}
