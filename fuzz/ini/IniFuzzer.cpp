// Fuzz target for the INI file: any bytes as a file, then one value set.
//
// Input: three bytes giving the lengths of a section name, a key and a value,
// those three texts, and the file's contents (the rest; nothing at all means
// no file). Every value the file held is read before and after the write;
// the write either succeeds, and then the value set reads back (up to its
// first line break, the most a line can hold) and every other value is as it
// was, or it fails with the file left byte for byte as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/IniFile.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

using namespace quirn;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class TScratchFile {
public:
    // In memory where the system offers a folder there: every write of the
    // file is flushed to its disk.
    TScratchFile()
        : FFolder((std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                             : std::filesystem::temp_directory_path()) /
                  ("quirn-ini-fuzz-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(FFolder);
    }
    ~TScratchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
    std::string Path() const { return (FFolder / "Quirn.ini").string(); }
    void Set(const std::string& contents) const {
        std::filesystem::remove(Path());
        if (!contents.empty()) std::ofstream(Path(), std::ios::binary) << contents;
    }
    std::string Contents() const {
        std::ifstream in(Path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path FFolder;
};

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Texts the program can hold: well-formed UTF-8 without zero bytes (the
// program's texts come from the system as UTF-16 and end at a zero).
bool IsText(std::string_view text) { return IsValidUtf8(text) && text.find('\0') == std::string_view::npos; }

// Names a line can hold: a section name on one line without blanks at its
// ends; a key likewise, without "=", not starting a comment or a section;
// and a value that is text.
bool Representable(const std::string& section, const std::string& key, const std::string& value) {
    if (!IsText(section) || !IsText(key) || !IsText(value)) return false;
    if (HasLineBreak(section) || Trim(section) != section) return false;
    if (HasLineBreak(key) || Trim(key) != key || key.find('=') != std::string::npos) return false;
    return key.empty() || (key.front() != ';' && key.front() != '[');
}

// The section and key names the file's lines seem to hold, for reading their
// values before and after the write. A rough split is enough: a pair that is
// no value reads as the default both times.
std::vector<std::pair<std::string, std::string>> NamedValues(std::string_view contents) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string section;
    while (!contents.empty() && pairs.size() < 12) {
        const std::size_t end = contents.find_first_of("\r\n");
        const std::string_view line = Trim(contents.substr(0, end));
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        const std::size_t close = line.rfind(']');
        if (!line.empty() && line.front() == '[' && close != std::string_view::npos && close > 0)
            section = Trim(line.substr(1, close - 1));
        else if (line.find('=') != std::string_view::npos)
            pairs.emplace_back(section, Trim(line.substr(0, line.find('='))));
    }
    return pairs;
}

constexpr const char* Missing = "\x01missing\x01";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const TScratchFile scratch;
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const auto take = [&rest](std::size_t length) {
        const std::string_view part = rest.substr(0, length);
        rest.remove_prefix(part.size());
        return std::string(part);
    };
    const std::string section = take(data[0]), key = take(data[1]), value = take(data[2]);
    const std::string before(rest);
    scratch.Set(before);

    TIniFile ini(scratch.Path());
    const auto pairs = NamedValues(before);
    std::vector<std::string> values;
    for (const auto& [s, k] : pairs) values.push_back(ini.ReadString(s, k, Missing));
    try {
        ini.WriteString(section, key, value);
    } catch (const Exception&) {
        Check(scratch.Contents() == before);
        return 0;
    }
    if (!Representable(section, key, value)) return 0;
    Check(ini.ReadString(section, key, Missing) == value.substr(0, value.find_first_of("\r\n")));
    ini.ReadInteger(section, key, 0);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [s, k] = pairs[i];
        if (SameText(s, section) && SameText(k, key)) continue;
        Check(ini.ReadString(s, k, Missing) == values[i]);
    }
    return 0;
}
