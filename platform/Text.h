// Text conversions at the system boundary. The program keeps UTF-8 inside;
// Windows calls take UTF-16; plug-ins hand back texts in the ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace quirn {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Text from the system's ANSI code page (Windows); elsewhere the bytes are
// taken as UTF-8 and invalid sequences are replaced.
std::string AnsiToUtf8(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// text as valid UTF-8: sequences that are not (overlong forms, surrogates,
// stray bytes) become U+FFFD.
std::string ValidUtf8(std::string_view text);

// text in UTF-16 code units, whatever the size of wchar_t (file formats that
// store UTF-16 on every system); malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Exact conversions between UTF-8 and the ANSI code page, for text that must
// come back byte for byte: each returns false, leaving out unspecified, when
// a byte sequence is not a character of the code page, or a character has no
// form in it (never a best-fit or placeholder character). The code page is
// the system's on Windows; elsewhere it is Shift-JIS (CP932), the code page
// of the INI files this program meets.
bool TryAnsiToUtf8(std::string_view ansi, std::string& out);
bool TryUtf8ToAnsi(std::string_view utf8, std::string& out);

}  // namespace quirn
