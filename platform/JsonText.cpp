/*
 * Builds the quoted JSON string byte by byte from text that ValidUtf8 has already made valid.
 */
#include "platform/JsonText.h"

#include <cstdio>

#include "platform/Text.h"

namespace quirn {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : ValidUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace quirn
