/*
 * Lists a folder with opendir and readdir, skipping "." and ".." and every name MatchesMask
 * rejects, and builds each entry's attributes from stat and access rather than from flags the file
 * system keeps.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/files/FindFiles.h"

namespace quirn {

namespace {

struct TDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::uint32_t Attributes(const std::string& path, const std::string& name) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return faDevice;  // a dangling link: nothing to read
    std::uint32_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= faDirectory;
    else if (!S_ISREG(st.st_mode)) attr |= faDevice;
    else attr |= faArchive;
    if (!name.empty() && name[0] == '.') attr |= faHidden;
    if (::access(path.c_str(), W_OK) != 0) attr |= faReadOnly;
    return attr;
}

}  // namespace

std::vector<TSearchRec> FindFiles(const std::string& folder, const std::string& pattern) {
    std::vector<TSearchRec> entries;
    // An empty folder lists the current directory; folder + name then stays a bare name, resolved
    // in that same directory.
    const std::string dirName = folder.empty() ? "." : folder;
    std::unique_ptr<DIR, TDirCloser> dir(::opendir(dirName.c_str()));
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !MatchesMask(name, pattern)) continue;
        entries.push_back({name, Attributes(folder + name, name)});
    }
    return entries;
}

}  // namespace quirn
