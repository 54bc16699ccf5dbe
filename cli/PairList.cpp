/*
 * Lists the pictures of two folder trees and sorts them into pairs and files found in only one
 * tree. Walk recurses and collects relative paths, Pictures sorts them, and MatchFolders checks
 * each path of one tree for a file at the same path under the other root. Both roots must end in a
 * path delimiter, because paths are joined by plain concatenation.
 */
#include "cli/PairList.h"

#include <algorithm>

#include "platform/files/FindFiles.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

// Deep enough for any real tree; stops a folder link that points back up.
constexpr int kMaxDepth = 64;

void Walk(const std::string& root, const std::string& relative, int depth,
          const std::function<bool(const std::string&)>& isPicture, std::vector<std::string>& files) {
    // Below this depth, files are left out without notice.
    if (depth > kMaxDepth) return;
    for (const TSearchRec& entry : FindFiles(root + relative, "*")) {
        // A folder's relative path ends in the delimiter, so names join directly. Devices are
        // skipped even when their names look like pictures.
        if (entry.Attr & faDirectory) Walk(root, relative + entry.Name + PathDelimiter(), depth + 1, isPicture, files);
        else if (!(entry.Attr & faDevice) && isPicture(entry.Name)) files.push_back(relative + entry.Name);
    }
}

std::vector<std::string> Pictures(const std::string& root, const std::function<bool(const std::string&)>& isPicture) {
    std::vector<std::string> files;
    Walk(root, "", 0, isPicture, files);
    // Sorting gives a fixed order whatever order FindFiles returns.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TPairList MatchFolders(const std::string& first, const std::string& second,
                       const std::function<bool(const std::string&)>& isPicture) {
    TPairList list;
    for (const std::string& file : Pictures(first, isPicture))
        (FileExists(second + file) ? list.Pairs : list.OnlyFirst).push_back(file);
    for (const std::string& file : Pictures(second, isPicture))
        if (!FileExists(first + file)) list.OnlySecond.push_back(file);
    return list;
}

std::string OutputName(const std::string& outFolder, const std::string& relative) {
    // For example, "sub/a.bmp" becomes OUTDIR/sub/a.png.
    return IncludeTrailingPathDelimiter(outFolder) + ChangeFileExt(relative, ".png");
}

}  // namespace quirn
