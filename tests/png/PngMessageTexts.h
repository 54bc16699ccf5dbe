// The codec's message texts written out here, letter for letter as the
// program must show them, so that a fault in the codec's own table is caught.
#pragma once

#include <string>

namespace pngtest {

// Maps a message number to its expected text. Numbers 65296 to 65301 and 65313 to 65327 have
// texts. Any other number, including the gap 65302 to 65312, gets the default, which matches none
// of them.
inline std::string LiteralMessage(int number) {
    switch (number) {
        case 65296:
            // Adjacent literals join with nothing between them, so the space ending the first
            // piece is the only one between its words. A split must keep that space.
            return "The \"Portable Network Graphics\" image can not be resize by changing width and height "
                   "properties. Try assigning the image from a bitmap.";
        case 65297:
            // The wording is compared character for character with what the program shows, so it
            // is kept exactly as it stands, spelling included, and is not to be reworded.
            return "The program tried to add a existent critical chunk to the current image which is not allowed.";
        case 65298: return "It's not allowed to add a new chunk because the current image is invalid.";
        case 65299:
            return "Some operation could not be performed because the system is out of resources. Close some windows "
                   "and try again.";
        case 65300:
            return "Setting bit transparency color is not allowed for png images containing alpha value for each pixel "
                   "(COLOR_RGBALPHA and COLOR_GRAYSCALEALPHA)";
        case 65301: return "This operation is not valid because the current image contains no valid header.";
        case 65313:
            return "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data "
                   "(crc error)";
        case 65314:
            return "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data "
                   "(ihdr) might be corrupted";
        case 65315: return "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
        case 65316:
            // The text ends with a carriage return, a line feed, a space, then "Description:" and
            // a trailing space, all part of the expected characters.
            return "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
        case 65317: return "The \"Portable Network Graphics\" image contains an invalid palette.";
        case 65318:
            return "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an "
                   "invalid header. This file may be corruped, try obtaining it again.";
        case 65319:
            // Here the carriage return and line feed have no space after them, unlike the
            // decompression text above.
            return "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
                   "(IHDR chunk is not the first)";
        case 65320:
            // The 65535 limit is only part of the wording; the switch checks no size.
            return "This \"Portable Network Graphics\" image is not supported because either it's width or height "
                   "exceeds the maximum size, which is 65535 pixels length.";
        case 65321: return "There is no such palette entry.";
        case 65322:
            return "This \"Portable Network Graphics\" image contains an unknown critical part which could not be "
                   "decoded.";
        case 65323:
            return "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could "
                   "not be decoded.";
        case 65324:
            return "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be "
                   "decoded.";
        case 65325: return "The chunks must be compatible to be assigned.";
        case 65326:
            return "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of "
                   "the file.";
        case 65327: return "This \"Portable Network Graphics\" image contains no data.";
        // A placeholder rather than an empty string, so a number with no text never equals a real
        // message in a comparison.
        default: return "(no such message)";
    }
}

}  // namespace pngtest
