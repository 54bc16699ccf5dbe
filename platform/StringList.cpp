/*
 * Searches and joins the items of a TStrings.
 */
#include "platform/StringList.h"

#include "platform/SysUtils.h"

namespace quirn {

int TStrings::IndexOf(const std::string& text) const {
    // Case is ignored for ASCII letters only; the first match wins, and -1 means none.
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[static_cast<std::size_t>(i)], text)) return i;
    return -1;
}

std::string TStrings::Text() const {
    std::string out;
    for (const auto& line : FItems) out += line + "\r\n";
    return out;
}

}  // namespace quirn
