#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace quirn {

bool TryAnsiToUtf8(std::string_view ansi, std::string& out) {
    out.clear();
    if (ansi.empty()) return true;
    const int size = static_cast<int>(ansi.size());
    const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, wide.data(), length) != length)
        return false;
    out = WideToUtf8(wide);
    return true;
}

bool TryUtf8ToAnsi(std::string_view utf8, std::string& out) {
    out.clear();
    if (!IsValidUtf8(utf8)) return false;
    if (utf8.empty()) return true;
    if (::GetACP() == CP_UTF8) {
        out = std::string(utf8);
        return true;
    }
    const std::wstring wide = Utf8ToWide(utf8);
    const int size = static_cast<int>(wide.size());
    // No best fit: a character the code page lacks must be reported, not
    // replaced by a look-alike or "?".
    BOOL usedDefault = FALSE;
    const int length =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return false;
    out.assign(static_cast<std::size_t>(length), '\0');
    if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), length, nullptr,
                              &usedDefault) != length ||
        usedDefault)
        return false;
    // Some code pages map a character to a different one without telling:
    // only a round trip shows it.
    std::string back;
    return TryAnsiToUtf8(out, back) && back == utf8;
}

}  // namespace quirn
