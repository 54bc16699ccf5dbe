/*
 * Matches file names against masks in which "*" stands for any run of characters and "?" for one.
 * Letters compare without regard to case, byte by byte.
 */
#include "platform/files/FindFiles.h"

#include <cctype>

namespace quirn {

namespace {

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

bool MatchesMask(const std::string& name, const std::string& pattern) {
    // Greedy match with one backtrack point: the last "*" seen.
    std::size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // On a mismatch after a "*", that star absorbs one more character. "ab.txt" against
            // "*.txt" retries at "b", then at ".", and then matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace quirn
