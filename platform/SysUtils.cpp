/*
 * Platform-neutral helpers: message formatting, the integer parser behind StrToInt, ASCII case
 * mapping and file-name splitting. LastDelimiter treats both "\" and "/" as delimiters on every
 * system, so all the name functions agree on where a folder ends.
 */
#include "platform/SysUtils.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace quirn {

void Abort() { throw EAbort(); }

// Each "%s" takes the same arg: "'%s' is %s" with "x" gives "'x' is x". A "%" not followed by "s"
// is copied as it stands.
std::string FormatMessage(std::string_view pattern, std::string_view arg) {
    std::string out;
    out.reserve(pattern.size() + arg.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += arg;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    }
    // A sign or prefix with no digits after it, such as "-" or "$", fails here.
    if (i >= text.size()) return false;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = hex ? HexDigit(text[i]) : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Stopping at 32 bits after each digit also keeps the next multiplication inside 64 bits.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (hex) {
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // Hexadecimal wraps as two's complement: "$FFFFFFFF" gives -1, and so does "-$1".
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    // Decimal must fit a signed 32-bit value: "-2147483648" passes, "2147483648" fails.
    if (signedValue < std::numeric_limits<std::int32_t>::min() ||
        signedValue > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) throw EConvertError(FormatMessage("'%s' は整数ではありません", text));
    return value;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::uint32_t value, int digits) {
    char buffer[16];
    // The width zero-pads but never cuts a wider value: (255, 4) gives "00FF", and (255, 1) gives
    // "FF".
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SameText(std::string_view a, std::string_view b) { return LowerCase(a) == LowerCase(b); }

namespace {

std::size_t LastDelimiter(std::string_view name) {
    const std::size_t pos = name.find_last_of("\\/");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

}  // namespace

std::string ExtractFileExt(std::string_view fileName) {
    const std::size_t start = LastDelimiter(fileName);
    const std::size_t dot = fileName.rfind('.');
    // A dot before the last delimiter belongs to a folder, so "a.b/c" has no extension.
    if (dot == std::string_view::npos || dot < start) return {};
    return std::string(fileName.substr(dot));
}

std::string ExtractFilePath(std::string_view fileName) {
    return std::string(fileName.substr(0, LastDelimiter(fileName)));
}

std::string ExtractFileName(std::string_view fileName) { return std::string(fileName.substr(LastDelimiter(fileName))); }

std::string ChangeFileExt(std::string_view fileName, std::string_view ext) {
    const std::size_t start = LastDelimiter(fileName);
    std::size_t dot = fileName.rfind('.');
    // With no extension, ext is appended: ("a/b", ".ini") gives "a/b.ini", and ("a/b.txt", ".ini")
    // gives the same.
    if (dot == std::string_view::npos || dot < start) dot = fileName.size();
    return std::string(fileName.substr(0, dot)) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    // An empty path becomes the delimiter alone.
    if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += PathDelimiter();
    return out;
}

bool ForceDirectories(const std::string& path) {
    std::error_code ignored;
    // The error is dropped and the result comes from DirectoryExists, so a path that names a file
    // gives false.
    std::filesystem::create_directories(std::filesystem::u8path(path), ignored);
    return DirectoryExists(path);
}

}  // namespace quirn
