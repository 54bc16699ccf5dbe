// Listing a folder's entries that match a wildcard pattern, with their
// attributes, in the order the file system gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quirn {

// Entry attributes, with the values of the Windows file attributes.
enum TFileAttribute : std::uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    // Not a file or folder (a device, pipe or socket): nothing to read.
    faDevice = 0x40,
    faNormal = 0x80,
};

struct TSearchRec {
    std::string Name;  // the entry's name, without its folder
    std::uint32_t Attr = 0;
};

// The entries of folder (ending in a path delimiter) whose names match
// pattern ("*" any run, "?" one character), compared without regard to
// letter case. On Windows the system's own search does the matching;
// elsewhere a name beginning with "." counts as hidden, a file without write
// permission as read-only, and every other regular file as archive. A folder
// that cannot be searched gives no entries.
std::vector<TSearchRec> FindFiles(const std::string& folder, const std::string& pattern);

// The matching rule of the portable search, exposed for its own use.
bool MatchesMask(const std::string& name, const std::string& pattern);

}  // namespace quirn
