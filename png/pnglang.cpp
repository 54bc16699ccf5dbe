/*
 * Maps message numbers to fixed English texts and zlib result codes to short labels. Both are
 * returned as string literals that stay valid for the whole run and must not be freed. PngMessage
 * gives an empty string for a number it doesn't know, and ZlibErrorText does the same for a code
 * outside -6 to 2. For decompression failures, RaiseZlibError joins the two: the PNG text comes
 * first and the zlib label is appended directly after it.
 */
#include "png/pnglang.h"

namespace quirn {

// Each case returns its own literal, so callers may keep the pointer or build a string from it.
const char* PngMessage(int number) {
    switch (number) {
        case EPngCannotResizeText:
            return "The \"Portable Network Graphics\" image can not be resize by changing width and height "
                   "properties. Try assigning the image from a bitmap.";
        case EPngCannotAddChunkText:
            return "The program tried to add a existent critical chunk to the current image which is not allowed.";
        case EPngCannotAddInvalidImageText:
            return "It's not allowed to add a new chunk because the current image is invalid.";
        case EPngOutMemoryText:
            return "Some operation could not be performed because the system is out of resources. Close some "
                   "windows and try again.";
        case EPngCannotChangeTransparentText:
            return "Setting bit transparency color is not allowed for png images containing alpha value for each "
                   "pixel (COLOR_RGBALPHA and COLOR_GRAYSCALEALPHA)";
        case EPngHeaderNotPresentText:
            return "This operation is not valid because the current image contains no valid header.";
        case EPngInvalidCRCText:
            return "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of "
                   "data (crc error)";
        case EPngInvalidIHDRText:
            return "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of "
                   "data (ihdr) might be corrupted";
        case EPngMissingMultipleIDATText:
            return "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
        case EPngZLIBErrorText:
            // This text ends in "Description: " with a trailing space, so that the zlib label
            // appended after it reads as one message.
            return "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
        case EPngInvalidPaletteText: return "The \"Portable Network Graphics\" image contains an invalid palette.";
        case EPngInvalidFileHeaderText:
            return "The file being readed is not a valid \"Portable Network Graphics\" image because it contains "
                   "an invalid header. This file may be corruped, try obtaining it again.";
        case EPngIHDRNotFirstText:
            return "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
                   "(IHDR chunk is not the first)";
        case EPngSizeExceedsText:
            // The size limit is stated in the text only, and nothing here checks a width or
            // height.
            return "This \"Portable Network Graphics\" image is not supported because either it's width or height "
                   "exceeds the maximum size, which is 65535 pixels length.";
        case EPngInvalidPaletteIndexText: return "There is no such palette entry.";
        case EPngUnknownCriticalChunkText:
            return "This \"Portable Network Graphics\" image contains an unknown critical part which could not be "
                   "decoded.";
        case EPngUnknownCompressionText:
            return "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which "
                   "could not be decoded.";
        case EPngUnknownInterlaceText:
            return "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be "
                   "decoded.";
        case EPngNoCompatibleChunkText: return "The chunks must be compatible to be assigned.";
        case EPngUnexpectedEndText:
            return "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected "
                   "end of the file.";
        case EPngNoImageDataText: return "This \"Portable Network Graphics\" image contains no data.";
        // An unknown number returns an empty string, so a caller that concatenates the result adds
        // nothing.
        default: return "";
    }
}

const char* ZlibErrorText(int code) {
    // Entries run from code -6 up to 2, so index code + 6 picks the entry. E.g. Z_DATA_ERROR (-3)
    // gives texts[3], "data error (-3)", and Z_OK (0) gives texts[6], "(0)".
    static const char* const texts[] = {"incompatible version (-6)",
                                        "buffer error (-5)",
                                        "insufficient memory (-4)",
                                        "data error (-3)",
                                        "stream error (-2)",
                                        "file error (-1)",
                                        "(0)",
                                        "stream end (1)",
                                        "need dictionary (2)"};
    // The range check keeps code + 6 within 0 to 8, the nine entries of the table, and any other
    // code returns an empty string.
    if (code < -6 || code > 2) return "";
    return texts[code + 6];
}

}  // namespace quirn
