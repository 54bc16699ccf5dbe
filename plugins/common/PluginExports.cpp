// The interface's exports of a project plug-in, around its PluginDecoder.
// Each plug-in module compiles this file with its own decoder.
#include <new>
#include <vector>

#include "plugins/common/PluginDecoder.h"
#include "plugins/common/PluginInput.h"
#include "spi/SpiPlugin.h"

namespace plugin = quirn::plugin;
namespace spi = quirn::spi;

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int bufferLength) {
    try {
        return plugin::CopyInfoText(plugin::InfoText(infoNo), buffer, bufferLength);
    } catch (...) {
        return 0;
    }
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    const std::uint8_t* head = plugin::HeadAddress(data);
    try {
        return head && plugin::IsPicture(head, plugin::HeadSize) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPictureInfo(const char* buffer, std::intptr_t length, unsigned flag,
                                                   spi::TPictureInfo* info) {
    if (!info) return spi::spiInternalError;
    try {
        std::vector<std::uint8_t> copy;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        if (!plugin::ReadInput(buffer, length, flag, copy, data, size)) return spi::spiFileReadError;
        plugin::TDecodedPicture picture;
        if (const int result = plugin::DecodePicture(data, size, picture, true); result != spi::spiSuccess)
            return result;
        *info = spi::TPictureInfo{0, 0, picture.Width, picture.Height, 0, 0, 24, nullptr};
        return spi::spiSuccess;
    } catch (const std::bad_alloc&) {
        return spi::spiNoMemory;
    } catch (...) {
        return spi::spiInternalError;
    }
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPicture(const char* buffer, std::intptr_t length, unsigned flag,
                                               spi::THandle* info, spi::THandle* bits,
                                               spi::TProgressCallback progress, std::intptr_t data) {
    if (!info || !bits) return spi::spiInternalError;
    *info = nullptr;
    *bits = nullptr;
    try {
        if (progress && progress(0, 1, data)) return spi::spiCancelled;
        std::vector<std::uint8_t> copy;
        const std::uint8_t* input = nullptr;
        std::size_t size = 0;
        if (!plugin::ReadInput(buffer, length, flag, copy, input, size)) return spi::spiFileReadError;
        plugin::TDecodedPicture picture;
        if (const int result = plugin::DecodePicture(input, size, picture, false); result != spi::spiSuccess)
            return result;
        copy = {};
        const int result = plugin::Deliver(picture, info, bits);
        if (result == spi::spiSuccess && progress) progress(1, 1, data);
        return result;
    } catch (const std::bad_alloc&) {
        return spi::spiNoMemory;
    } catch (...) {
        return spi::spiInternalError;
    }
}
