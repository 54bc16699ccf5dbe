#include "platform/files/IniFileEncoding.h"

#include "platform/Text.h"

namespace quirn {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";

// UTF-16 LE bytes to UTF-8; an odd last byte is dropped.
std::string Utf16LEToUtf8(std::string_view bytes) {
    std::wstring wide;
    wide.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if constexpr (sizeof(wchar_t) == 2) return WideToUtf8(wide);
    // Off Windows wchar_t holds whole code points: join surrogate pairs first.
    std::wstring joined;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto unit = static_cast<char32_t>(wide[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
            const auto low = static_cast<char32_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                joined += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        joined += static_cast<wchar_t>(unit);
    }
    return WideToUtf8(joined);
}

std::string Utf8ToUtf16LE(std::string_view text) {
    std::string out;
    const auto put = [&out](char32_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>((unit >> 8) & 0xFF);
    };
    for (const wchar_t c : Utf8ToWide(text)) {
        const auto cp = static_cast<char32_t>(c);
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string DecodeLine(std::string_view raw, TIniEncoding encoding) {
    switch (encoding) {
        case TIniEncoding::ieUtf8: return std::string(raw);
        case TIniEncoding::ieUtf16LE: return Utf16LEToUtf8(raw);
        case TIniEncoding::ieAnsi: break;
    }
    std::string text;
    // Bytes that are no character of the code page still let the line be
    // read; it is written back as it came unless it is edited.
    return TryAnsiToUtf8(raw, text) ? text : AnsiToUtf8(raw);
}

bool EncodeText(std::string_view text, TIniEncoding encoding, std::string& out) {
    switch (encoding) {
        case TIniEncoding::ieUtf8: out = std::string(text); return true;
        case TIniEncoding::ieUtf16LE: out = Utf8ToUtf16LE(text); return true;
        case TIniEncoding::ieAnsi: break;
    }
    return TryUtf8ToAnsi(text, out);
}

// Splits at CR, LF and CR LF, counted in code units of `unit` bytes (2 for
// UTF-16 LE, where a line break is "\r\0" or "\n\0").
void SplitLines(std::string_view body, std::size_t unit, TIniDocument& document) {
    const auto at = [&](std::size_t i, char c) {
        return i + unit <= body.size() && body[i] == c && (unit == 1 || body[i + 1] == '\0');
    };
    std::size_t start = 0, i = 0;
    while (i + unit <= body.size()) {
        if (!at(i, '\r') && !at(i, '\n')) {
            i += unit;
            continue;
        }
        const bool crlf = at(i, '\r') && at(i + unit, '\n');
        const std::string_view raw = body.substr(start, i - start);
        document.lines.push_back({DecodeLine(raw, document.encoding),
                                  crlf          ? "\r\n"
                                  : at(i, '\r') ? "\r"
                                                : "\n",
                                  std::string(raw), false});
        i += crlf ? 2 * unit : unit;
        start = i;
    }
    // An odd byte at the end of a UTF-16 file is half a code unit: it reads
    // as nothing, and kept it would shift every unit written after it.
    const std::size_t end = body.size() - (body.size() - start) % unit;
    if (start < end) {
        const std::string_view raw = body.substr(start, end - start);
        document.lines.push_back({DecodeLine(raw, document.encoding), {}, std::string(raw), false});
    }
}

}  // namespace

TIniDocument DecodeIniFile(std::string_view bytes) {
    TIniDocument document;
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        document.byteOrderMark = kUtf8Mark;
    } else if (bytes.substr(0, kUtf16LEMark.size()) == kUtf16LEMark) {
        document.encoding = TIniEncoding::ieUtf16LE;
        document.byteOrderMark = kUtf16LEMark;
    } else if (!IsValidUtf8(bytes)) {
        document.encoding = TIniEncoding::ieAnsi;
    }
    bytes.remove_prefix(document.byteOrderMark.size());
    SplitLines(bytes, document.encoding == TIniEncoding::ieUtf16LE ? 2 : 1, document);
    return document;
}

bool IsForeignEncoding(std::string_view bytes) {
    using namespace std::string_view_literals;
    // Not UTF-32 little-endian: its mark is also that of a UTF-16 LE file
    // whose first character is a zero, which this reader reads and writes.
    for (const std::string_view mark : {"\xFE\xFF"sv, "\0\0\xFE\xFF"sv})
        if (bytes.substr(0, mark.size()) == mark) return true;
    return false;
}

std::string EncodeIniFile(const TIniDocument& document) {
    std::string out = document.byteOrderMark;
    std::string encoded;
    for (const TIniLine& line : document.lines) {
        if (!line.edited) {
            out += line.raw;
        } else if (EncodeText(line.text, document.encoding, encoded)) {
            out += encoded;
        } else {
            TIniDocument unicode = document;
            unicode.encoding = TIniEncoding::ieUtf16LE;
            unicode.byteOrderMark = kUtf16LEMark;
            for (TIniLine& l : unicode.lines) l.edited = true;
            return EncodeIniFile(unicode);
        }
        EncodeText(line.eol, document.encoding, encoded);
        out += encoded;
    }
    return out;
}

}  // namespace quirn
