// The pairs of a batch: the pictures of one folder tree matched with the
// files of the same relative paths in another.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quirn {

struct TPairList {
    // Relative paths (with the platform's delimiter), sorted.
    std::vector<std::string> Pairs;       // present in both trees
    std::vector<std::string> OnlyFirst;   // no counterpart in the second tree
    std::vector<std::string> OnlySecond;  // no counterpart in the first tree
};

// Walks both trees (folder names end in a path delimiter) for the files that
// isPicture accepts. A counterpart is looked up by its path, so names are
// compared as the file system compares them (without regard to case on
// Windows).
TPairList MatchFolders(const std::string& first, const std::string& second,
                       const std::function<bool(const std::string&)>& isPicture);

// The output name for a pair: its relative path with the extension ".png".
std::string OutputName(const std::string& outFolder, const std::string& relative);

}  // namespace quirn
