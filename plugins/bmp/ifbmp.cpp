// ifbmp.spi: the picture plug-in for BMP and DIB files, icons and cursors.
// It answers the interface's four calls; the reading itself is BmpDecoder's
// and IconDecoder's.
#include <cstring>
#include <iterator>
#include <vector>

#include "plugins/bmp/BmpDecoder.h"
#include "plugins/bmp/IconDecoder.h"
#include "plugins/bmp/IconPng.h"
#include "plugins/common/PluginCalls.h"
#include "plugins/common/PluginInput.h"
#include "spi/SpiPlugin.h"

namespace bmp = quirn::bmp;
namespace spi = quirn::spi;
namespace plugin = quirn::plugin;

namespace {

// GetPluginInfo hands these out by number: 0 is the interface version, 1 is the plug-in's name,
// then the file patterns and their description as a pair. Any other number gets 0.
constexpr const char* InfoTexts[] = {
    spi::PictureApiVersion,
    "Quirn BMP/DIB/ICO plug-in",
    "*.bmp;*.dib;*.ico;*.cur",
    "Windows bitmap, icon and cursor (BMP, DIB, ICO, CUR)",
};

// The interface's result for a reader's verdict.
int Result(quirn::TDibVerdict verdict) {
    // Only dvAccepted means success, and only dvUnknownFormat means the bytes are not this
    // plug-in's. Every other verdict is reported as broken data.
    switch (verdict) {
        case quirn::dvAccepted: return spi::spiSuccess;
        case quirn::dvUnknownFormat: return spi::spiUnknownFormat;
        default: return spi::spiBrokenData;
    }
}

// Both blocks are made before either handle is written. So when the second allocation fails, the
// caller's info and bits stay as they were and only spiNoMemory comes back.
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

// The icon's largest entry is the one decoded, which is the same entry Describe reports. A PNG
// entry goes through the codec and Deliver (24 or 32 bits by its alpha); a DIB entry goes through
// ReadIconDib and DeliverBmp.
int DecodeIcon(const std::uint8_t* data, std::size_t size, spi::THandle* info, spi::THandle* bits) {
    bmp::TIconEntry entry;
    if (const quirn::TDibVerdict v = bmp::FindLargestIconEntry(data, size, entry); v != quirn::dvAccepted)
        return Result(v);
    if (entry.Png) {
        plugin::TDecodedPicture picture;
        // The codec answers only yes or no, so any refusal becomes spiBrokenData.
        if (!bmp::DecodeIconPng(entry, picture)) return spi::spiBrokenData;
        return plugin::Deliver(picture, info, bits);
    }
    bmp::TBmpPicture picture;
    if (const quirn::TDibVerdict v = bmp::ReadIconDib(entry, picture); v != quirn::dvAccepted) return Result(v);
    return DeliverBmp(picture, info, bits);
}

int Decode(const std::uint8_t* data, std::size_t size, spi::THandle* info, spi::THandle* bits) {
    // The icon test comes first. Anything else is handed to ReadBmp, whose verdict decides between
    // unknown format and broken data.
    if (bmp::LooksLikeIcon(data, size)) return DecodeIcon(data, size, info, bits);
    bmp::TBmpPicture picture;
    if (const quirn::TDibVerdict v = bmp::ReadBmp(data, size, picture); v != quirn::dvAccepted) return Result(v);
    return DeliverBmp(picture, info, bits);
}

// The size and bit count of a BMP file or of an icon's largest entry.
int Describe(const std::uint8_t* data, std::size_t size, spi::TPictureInfo& out) {
    // For an icon the sizes come from the chosen directory entry, without reading its picture. For
    // a BMP they come from the format ReadBmp parsed.
    int width = 0, height = 0, bitCount = 0;
    if (bmp::LooksLikeIcon(data, size)) {
        bmp::TIconEntry entry;
        if (const quirn::TDibVerdict v = bmp::FindLargestIconEntry(data, size, entry); v != quirn::dvAccepted)
            return Result(v);
        width = entry.Width;
        height = entry.Height;
        bitCount = entry.BitCount;
    } else {
        bmp::TBmpPicture picture;
        if (const quirn::TDibVerdict v = bmp::ReadBmp(data, size, picture); v != quirn::dvAccepted) return Result(v);
        width = picture.Format.Width;
        height = picture.Format.Height;
        bitCount = picture.Format.BitCount;
    }
    // Only width, height and bit count are filled in; the other fields are zero and the trailing
    // pointer is null.
    out = spi::TPictureInfo{0, 0, width, height, 0, 0, static_cast<std::int16_t>(bitCount), nullptr};
    return spi::spiSuccess;
}

}  // namespace

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL GetPluginInfo(int infoNo, char* buffer, int bufferLength) {
    // InfoTexts has four entries, so infoNo 0 to 3 are answered. 4 or a negative number returns 0
    // without touching the buffer.
    if (infoNo < 0 || infoNo >= static_cast<int>(std::size(InfoTexts))) return 0;
    return plugin::CopyInfoText(InfoTexts[infoNo], buffer, bufferLength);
}

QUIRN_SPI_EXPORT int QUIRN_SPI_CALL IsSupported(const char*, std::uintptr_t data) {
    const std::uint8_t* head = plugin::HeadAddress(data);
    // Only the first HeadSize bytes are tested, and a null head answers 0 rather than being read.
    return head && (bmp::LooksLikeBmp(head, plugin::HeadSize) || bmp::LooksLikeIcon(head, plugin::HeadSize)) ? 1 : 0;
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
