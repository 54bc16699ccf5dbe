// The PNG codec's message texts, by their resource numbers. The messages are
// English and are raised exactly as they stand here.
#pragma once

namespace quirn {

enum TPngMessage : int {
    EPngCannotResizeText = 65296,
    EPngCannotAddChunkText = 65297,
    EPngCannotAddInvalidImageText = 65298,
    EPngOutMemoryText = 65299,
    EPngCannotChangeTransparentText = 65300,
    EPngHeaderNotPresentText = 65301,
    EPngInvalidCRCText = 65313,
    EPngInvalidIHDRText = 65314,
    EPngMissingMultipleIDATText = 65315,
    EPngZLIBErrorText = 65316,
    EPngInvalidPaletteText = 65317,
    EPngInvalidFileHeaderText = 65318,
    EPngIHDRNotFirstText = 65319,
    EPngSizeExceedsText = 65320,
    EPngInvalidPaletteIndexText = 65321,
    EPngUnknownCriticalChunkText = 65322,
    EPngUnknownCompressionText = 65323,
    EPngUnknownInterlaceText = 65324,
    EPngNoCompatibleChunkText = 65325,
    EPngUnexpectedEndText = 65326,
    EPngNoImageDataText = 65327,
};

// The text of a message number; empty for a number that has none.
const char* PngMessage(int number);

// The text of a zlib result code (-6 to 2), as the codec appends it to its
// decompression error; empty outside that range.
const char* ZlibErrorText(int code);

}  // namespace quirn
