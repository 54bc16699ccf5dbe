/*
 * Escapes outside text for HTML element content and attribute values, and percent-encodes relative
 * paths for URLs. Both functions walk their input byte by byte into a new string and keep no
 * state.
 */
#include "report/HtmlText.h"

#include "platform/Text.h"

namespace quirn {

namespace {

// The UTF-8 bytes of U+FFFD, put in place of each control character.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Valid UTF-8 holds bytes of 0x80 and above only inside characters, which pass as they are.
    for (const char c : ValidUtf8(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\t':
            case '\n': out += c; break;
            default:
                // Carriage return, the other C0 controls and DEL become U+FFFD, since tab and line
                // feed were kept by the cases above.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += kReplacement;
                else out += c;
        }
    }
    return out;
}

std::string PercentEncodePath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            // High nibble first, then low: a space (0x20) becomes "%20" and "#" (0x23) becomes
            // "%23".
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

}  // namespace quirn
