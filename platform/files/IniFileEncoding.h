// The encodings an INI file comes in, and its lines in and out of them.
//
// A file is read in the first of these that fits: UTF-8 with a byte-order
// mark; UTF-16 little-endian with one (what Notepad's "Unicode" writes);
// UTF-8 without a mark when every byte sequence is valid UTF-8 (plain ASCII
// included); otherwise the ANSI code page (Text.h), in which INI files have
// long been written. The program works on the lines as UTF-8 and writes the
// file back in the encoding it was read in; a line it did not change goes
// back with the very bytes it came with. A new file is UTF-8 without a mark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quirn {

enum class TIniEncoding { ieUtf8, ieUtf16LE, ieAnsi };

struct TIniLine {
    std::string text;     // the line in UTF-8, without its line break
    std::string eol;      // "\r\n", "\n", "\r", or empty on a last line without one
    std::string raw;      // the line's bytes in the file, without the line break
    bool edited = false;  // text replaces raw when the file is written
};

struct TIniDocument {
    TIniEncoding encoding = TIniEncoding::ieUtf8;
    std::string byteOrderMark;  // as found at the start of the file, or empty
    std::vector<TIniLine> lines;
};

TIniDocument DecodeIniFile(std::string_view bytes);

// Whether the bytes begin with the byte-order mark of an encoding that
// DecodeIniFile does not read: UTF-16 or UTF-32 big-endian.
bool IsForeignEncoding(std::string_view bytes);

// The file's bytes. When an edited line cannot be written in the ANSI code
// page, the whole file becomes UTF-16 LE with a byte-order mark rather than
// lose a character: the system's profile functions read that form as
// Unicode, so older tools keep reading the file too.
std::string EncodeIniFile(const TIniDocument& document);

}  // namespace quirn
