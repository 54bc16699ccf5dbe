/*
 * Lists a folder through FindFirstFileW and FindNextFileW, which match folder + pattern
 * themselves, converting names from UTF-16 to UTF-8 and passing the system's attribute bits
 * through unchanged.
 */
#include <windows.h>

#include "platform/files/FindFiles.h"
#include "platform/Handles_win.h"
#include "platform/Text.h"

namespace quirn {

std::vector<TSearchRec> FindFiles(const std::string& folder, const std::string& pattern) {
    std::vector<TSearchRec> entries;
    WIN32_FIND_DATAW data{};
    TFindHandle search(::FindFirstFileW(Utf8ToWide(folder + pattern).c_str(), &data));
    if (!search) return entries;
    do {
        const std::string name = WideToUtf8(data.cFileName);
        if (name == "." || name == "..") continue;
        entries.push_back({name, static_cast<std::uint32_t>(data.dwFileAttributes)});
    } while (::FindNextFileW(search.get(), &data));
    return entries;
}

}  // namespace quirn
