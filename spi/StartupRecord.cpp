/*
 * Keeps a one-line record file that holds the path of the plug-in being loaded, reads it back only
 * if it looks like a path, and deletes it when loading ends.
 */
#include "spi/StartupRecord.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quirn {

namespace {
// A path, not a document: a record longer than this is not ours.
constexpr std::size_t MaxRecord = 32 * 1024;
}  // namespace

std::string TStartupRecord::Unfinished() const {
    std::ifstream file(std::filesystem::u8path(FFileName), std::ios::binary);
    if (!file) return "";
    std::string text;
    // One byte more than the limit is read, so a record longer than MaxRecord shows up as a full
    // read and is rejected.
    text.resize(MaxRecord + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > MaxRecord) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A record holding a NUL byte cannot be a path and counts as no record.
    return text.find('\0') == std::string::npos ? text : "";
}

void TStartupRecord::Loading(const std::string& path) {
    std::ofstream file(std::filesystem::u8path(FFileName), std::ios::binary | std::ios::trunc);
    file << path << '\n';
    // Closing flushes the path out before the plug-in is loaded, so a crash during that load still
    // leaves the record behind.
    file.close();
}

void TStartupRecord::Finished() {
    std::error_code ignored;
    // The error is ignored so that a record that is already missing is not a failure.
    std::filesystem::remove(std::filesystem::u8path(FFileName), ignored);
}

}  // namespace quirn
