// Text from outside (file names, messages) made safe for the places of an
// HTML page it goes into: element text and attribute values, and URLs.
#pragma once

#include <string>
#include <string_view>

namespace quirn {

// text for element content and quoted attribute values: the five markup
// characters as character references, every byte sequence that is not
// UTF-8 and every control character but tab and line end as U+FFFD, so that
// a name shows as itself and can never close a tag or an attribute.
std::string HtmlEscape(std::string_view text);

// A relative path ("/" between folders) as a URL path: every byte but the
// unreserved characters (letters, digits, "-", ".", "_", "~") and "/"
// percent-encoded, so that "#", "?", "%" and spaces stay part of the name.
std::string PercentEncodePath(std::string_view path);

}  // namespace quirn
