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

}  // namespace quirn
