// Text as a JSON string, for every JSON text the programs write: the
// per-pair lines of quirn-extract, the report's JSON twin, an atlas's table.
#pragma once

#include <string>
#include <string_view>

namespace quirn {

// text as a JSON string, quotes included: quote, backslash and control
// characters escaped, UTF-8 passing through, and bytes that are not UTF-8
// (a file name of another encoding) as U+FFFD, so that the result is
// always valid JSON.
std::string JsonString(std::string_view text);

}  // namespace quirn
